"""The module as a package installs it: imported from the environment's site-packages, with
its stubs beside it and in a stub package, loading the RE2 that the package carries and no
RE2 of the system's, and exporting nothing but its entry point. Run with the interpreter of the environment that the
package was installed into (scripts/test.sh does), not with the build folder on the path."""
import os
import subprocess
import sysconfig
import unittest

import vantorel

SITE = os.path.realpath(sysconfig.get_paths()["platlib"])
MODULE = os.path.realpath(vantorel.__file__)
LIBS = os.path.join(SITE, "vantorel.libs")


def inside(path, folder):
    return os.path.commonpath([os.path.realpath(path), folder]) == folder


class InstalledPackageTest(unittest.TestCase):
    def test_the_module_and_its_stubs_are_in_site_packages(self):
        self.assertEqual(os.path.dirname(MODULE), SITE)
        with open(os.path.join(SITE, "vantorel.pyi"), "rb") as beside:
            with open(os.path.join(SITE, "vantorel-stubs", "__init__.pyi"), "rb") as package:
                self.assertEqual(beside.read(), package.read())

    def test_re2_is_loaded_from_the_package(self):
        vantorel.Regex(r"\d+").search_string("a1 b22")  # the library is in use
        with open("/proc/self/maps", encoding="utf-8") as maps:
            loaded = {line.split()[-1] for line in maps if "libre2" in line}
        self.assertTrue(loaded)
        for path in loaded:
            self.assertTrue(inside(path, LIBS), path)

    def test_ldd_resolves_re2_inside_the_package(self):
        ldd = subprocess.run(["ldd", MODULE], capture_output=True, text=True, check=True).stdout
        resolved = [line.split("=>")[1].split()[0] for line in ldd.splitlines()
                    if "libre2" in line and "=>" in line]
        self.assertTrue(resolved, ldd)
        for path in resolved:
            self.assertTrue(inside(path, LIBS), ldd)

    def test_only_the_entry_point_is_exported(self):
        nm = subprocess.run(["nm", "-D", "--defined-only", MODULE],
                            capture_output=True, text=True, check=True).stdout
        self.assertEqual([line.split()[-1] for line in nm.splitlines()], ["PyInit_vantorel"])


if __name__ == "__main__":
    unittest.main()
