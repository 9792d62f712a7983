"""The type stubs beside the module agree with it: the same names, and for every callable the
same parameters (names, order, defaults, kinds) as inspect.signature reports."""
import ast
import copy
import inspect
import os
import types
import unittest

import vantorel
from support import ModuleTestCase

STUB_PATH = os.path.join(os.path.dirname(vantorel.__file__), "vantorel.pyi")

# The reflected slots that the interpreter lists for every class with + or |. The stubs leave
# them out on purpose (their header says why); every other callable of a class is declared.
REFLECTED = {"__radd__", "__ror__"}

P = inspect.Parameter
EMPTY = P.empty


def runtime_parameters(obj, drop_first):
    """(name, kind, default) of each parameter that inspect.signature reports for obj."""
    params = [(p.name, p.kind, p.default) for p in inspect.signature(obj).parameters.values()]
    return params[1:] if drop_first else params


def stub_parameters(func, drop_first):
    """(name, kind, default) of each parameter of a stub function (an ast.FunctionDef)."""
    a = func.args
    positional = [(arg, P.POSITIONAL_ONLY) for arg in a.posonlyargs]
    positional += [(arg, P.POSITIONAL_OR_KEYWORD) for arg in a.args]
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    params = [(arg.arg, kind, default) for (arg, kind), default in zip(positional, defaults)]
    if a.vararg:
        params.append((a.vararg.arg, P.VAR_POSITIONAL, None))
    params += [(arg.arg, P.KEYWORD_ONLY, d) for arg, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        params.append((a.kwarg.arg, P.VAR_KEYWORD, None))
    params = [(name, kind, EMPTY if d is None else ast.literal_eval(d)) for name, kind, d in params]
    return params[1:] if drop_first else params


def comparable(params):
    """Defaults compared with their types, so that 1 and True differ."""
    return [(name, kind, type(d), d) for name, kind, d in params]


def signature_text(params):
    """The parameters as a signature reads, with the types of their defaults."""
    try:
        text = str(inspect.Signature([P(name, kind, default=d) for name, kind, d in params]))
    except ValueError:  # an order no signature can have
        text = repr(params)
    defaults = ", ".join(f"{name}: {type(d).__name__}" for name, _, d in params if d is not EMPTY)
    return f"{text} (defaults of types {defaults})" if defaults else text


def decorator_names(node):
    return {d.id if isinstance(d, ast.Name) else ast.unparse(d) for d in node.decorator_list}


class Stub:
    """The declarations of a parsed stub module."""

    def __init__(self, tree):
        self.classes = {}    # name -> ast.ClassDef
        self.functions = {}  # name -> ast.FunctionDef
        self.annotated = {}  # name -> annotation text
        self.all = None
        for node in tree.body:
            if isinstance(node, ast.ClassDef):
                self.classes[node.name] = node
            elif isinstance(node, ast.FunctionDef):
                self.functions[node.name] = node
            elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
                self.annotated[node.target.id] = ast.unparse(node.annotation)
            elif isinstance(node, ast.Assign) and any(
                    isinstance(t, ast.Name) and t.id == "__all__" for t in node.targets):
                self.all = ast.literal_eval(node.value)

    def methods(self, class_name):
        """The functions a stub class declares or inherits from the stub's own classes, by name
        (the class's own declaration first)."""
        found = {}
        node = self.classes[class_name]
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                found.setdefault(item.name, item)
        for base in node.bases:
            if isinstance(base, ast.Name) and base.id in self.classes:
                for name, item in self.methods(base.id).items():
                    found.setdefault(name, item)
        return found


def stub_mismatches(tree, module):
    """Every difference between the stub (an ast.Module) and the module, as readable lines."""
    stub = Stub(tree)
    problems = []

    def compare(where, stub_func, in_class, obj, is_method):
        """The stub's self or cls is dropped, and the runtime's self of a method."""
        want = runtime_parameters(obj, is_method)
        have = stub_parameters(stub_func, in_class)
        if comparable(have) != comparable(want):
            problems.append(f"{where}: the stub has {signature_text(have)}, "
                            f"the module {signature_text(want)}")

    names = set(module.__all__)
    if stub.all != module.__all__:
        problems.append(f"__all__: the stub has {stub.all}, the module {module.__all__}")
    declared = set(stub.classes) | set(stub.functions) | set(stub.annotated)
    for name in sorted(declared - names):
        if not name.startswith("_") or hasattr(module, name):
            problems.append(f"{name}: in the stub, not in the module's __all__")
        elif name in stub.classes and "type_check_only" not in decorator_names(stub.classes[name]):
            problems.append(f"{name}: a class of the stub alone must be marked type_check_only")
    for name in sorted(names - declared):
        problems.append(f"{name}: in the module, not in the stub")
    if stub.annotated.get("__version__") != type(module.__version__).__name__:
        problems.append("__version__: not annotated with its type in the stub")

    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and name in stub.classes:
            node = stub.classes[name]
            if "final" not in decorator_names(node):
                problems.append(f"{name}: not marked final, but the class cannot be subclassed")
            methods = stub.methods(name)
            # The constructor: inspect.signature of the class, declared as the class's own
            # __new__; a class the interpreter cannot call (And) declares none.
            own_new = next((f for f in node.body
                            if isinstance(f, ast.FunctionDef) and f.name == "__new__"), None)
            if "__new__" in vars(obj):
                if own_new is None:
                    problems.append(f"{name}.__new__: missing from the stub")
                else:
                    compare(f"{name}()", own_new, True, obj, False)
            elif "__new__" in methods:
                problems.append(f"{name}.__new__: in the stub, but the class has no constructor")
            runtime = {n for n, v in vars(obj).items() if callable(v)} - REFLECTED - {"__new__"}
            declared_methods = set(methods) - {"__new__"}
            for missing in sorted(runtime - declared_methods):
                problems.append(f"{name}.{missing}: in the module, not in the stub")
            for extra in sorted(declared_methods - runtime):
                problems.append(f"{name}.{extra}: in the stub, not in the module")
            for method in sorted(runtime & declared_methods):
                compare(f"{name}.{method}", methods[method], True, getattr(obj, method), True)
        elif isinstance(obj, types.BuiltinFunctionType) and name in stub.functions:
            compare(f"{name}()", stub.functions[name], False, obj, False)
        elif name in stub.classes or name in stub.functions:
            problems.append(f"{name}: declared as another kind of object than it is")
    return problems


def parse_stub():
    with open(STUB_PATH, encoding="utf-8") as f:
        return ast.parse(f.read(), STUB_PATH)


def find(tree, class_name, func_name=None):
    """The stub's class node, or the function node inside it (or at top level)."""
    body = tree.body
    if class_name is not None:
        body = next(n for n in body if isinstance(n, ast.ClassDef) and n.name == class_name).body
        if func_name is None:
            return next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == class_name)
    return next(n for n in body if isinstance(n, ast.FunctionDef) and n.name == func_name)


def rename_parameter(tree, class_name, func_name, old, new):
    args = find(tree, class_name, func_name).args
    next(a for a in args.posonlyargs + args.args + args.kwonlyargs if a.arg == old).arg = new


def make_keyword_only(tree, class_name, func_name, name):
    args = find(tree, class_name, func_name).args
    i = [a.arg for a in args.args].index(name)
    n_without_default = len(args.args) - len(args.defaults)
    default = args.defaults.pop(i - n_without_default)
    args.kwonlyargs.append(args.args.pop(i))
    args.kw_defaults.append(default)


class StubTest(ModuleTestCase):
    def test_the_stub_sits_beside_the_module(self):
        self.assertTrue(os.path.isfile(STUB_PATH), STUB_PATH)

    def test_the_stub_matches_the_module(self):
        self.assertEqual(stub_mismatches(parse_stub(), vantorel), [])

    def test_the_stub_declares_its_operators_and_the_word_and_forward_extras(self):
        stub = Stub(parse_stub())
        for name in vantorel.__all__:
            if name in stub.classes:
                with self.subTest(name):
                    methods = stub.methods(name)
                    self.assertIn("__add__", methods)
                    self.assertEqual("__or__" in methods, name != "And")
                    self.assertEqual("__ilshift__" in methods, name == "Forward")
        self.assertIn("_search_string_flat", stub.methods("Word"))
        self.assertIn("set", stub.methods("Forward"))

    def test_a_stub_that_drifts_is_reported(self):
        def quote_default(tree):
            find(tree, "QuotedString", "__new__").args.defaults[0] = ast.Constant("'")

        def unquote_default_as_int(tree):
            find(tree, "QuotedString", "__new__").args.defaults[-1] = ast.Constant(1)

        def drop_unquote(tree):
            args = find(tree, "QuotedString", "__new__").args
            args.args.pop()
            args.defaults.pop()

        def and_gets_or(tree):
            find(tree, "And").body.append(copy.deepcopy(find(tree, "_AlternativeElement", "__or__")))

        def word_loses_flat_search(tree):
            body = find(tree, "Word").body
            body.remove(find(tree, "Word", "_search_string_flat"))

        def all_loses_a_name(tree):
            assign = next(n for n in tree.body if isinstance(n, ast.Assign)
                          and any(getattr(t, "id", None) == "__all__" for t in n.targets))
            assign.value.elts.pop(0)

        def forward_loses_final(tree):
            find(tree, "Forward").decorator_list.clear()

        cases = [
            ("Literal()", lambda t: rename_parameter(t, "Literal", "__new__", "s", "text")),
            ("Literal.transform_string",
             lambda t: rename_parameter(t, "_Element", "transform_string", "replacement", "repl")),
            ("Word.parse_batch", lambda t: rename_parameter(t, "Word", "parse_batch", "inputs", "texts")),
            ("one_of()", lambda t: rename_parameter(t, None, "one_of", "strs", "words")),
            ("Word()", lambda t: make_keyword_only(t, "Word", "__new__", "body_chars")),
            ("QuotedString()", quote_default),
            ("QuotedString()", unquote_default_as_int),
            ("QuotedString()", drop_unquote),
            ("And.__or__", and_gets_or),
            ("Word._search_string_flat", word_loses_flat_search),
            ("__all__", all_loses_a_name),
            ("Forward", forward_loses_final),
        ]
        for where, mutate in cases:
            with self.subTest(where=where, mutation=mutate):
                tree = parse_stub()
                mutate(tree)
                problems = stub_mismatches(tree, vantorel)
                self.assertTrue(any(p.startswith(where) for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
