"""The examples of README.md (its lines that begin with >>>) give what it says they give."""
import doctest
import os

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "README.md")


def load_tests(loader, tests, pattern):
    tests.addTests(doctest.DocFileSuite(README, module_relative=False))
    return tests
