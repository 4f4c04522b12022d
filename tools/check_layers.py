#!/usr/bin/env python3
"""One-way layers, checked on the sources as they stand.

Usage: check_layers.py LAYER_MAP SOURCE_ROOT

LAYER_MAP is written by CMake when it configures the build
(cmake/QVLayers.cmake): the layers in order, every target with its sources
and the libraries it links. Every #include of every source and header is
checked:
- a project header must belong to the file's own target, to a library the
  target links (directly or through the libraries it links), or to a test
  folder whose own links the target has too (the shared fixtures);
- a header of a layer above the file's own layer is refused even when linked;
- Qt, GoogleTest and Google Benchmark headers need a link to that library;
- other headers in angle brackets are the system's and always allowed.
A library that links a layer above its own is refused too.

Prints one line per fault, "file:line: what", and exits 1 when there is any.
"""

import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Headers in angle brackets that belong to a library, by the family of its
# CMake targets ("Qt6::Widgets" is of the family "Qt6").
EXTERNAL = [
    (re.compile(r"^Q[A-Za-z0-9]*(\.h)?$|^Qt[A-Za-z]*/"), "Qt6"),
    (re.compile(r"^(gtest|gmock)/"), "GTest"),
    (re.compile(r"^benchmark/"), "benchmark"),
]

SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")


def read_map(path):
    layers, kinds, sources, links = [], {}, defaultdict(list), defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            what, name, rest = fields[0], fields[1], fields[2:]
            if what == "layer":
                layers.append(name)
            elif what == "target":
                kinds[name] = rest[0] if rest else ""
            elif what == "source":
                sources[name].append(rest[0])
            elif what == "link":
                links[name].append(rest[0])
    return layers, kinds, sources, links


def family(link):
    return link.split("::", 1)[0] if "::" in link else None


class Layers:
    def __init__(self, layers, kinds, sources, links, root):
        self.rank = {name: i for i, name in enumerate(layers)}
        self.kinds, self.links, self.root = kinds, links, root
        # The target that a folder's files belong to: its library when it
        # holds one, otherwise the one program or test built from it.
        self.owner = {}
        for target, files in sources.items():
            for rel in files:
                folder = os.path.dirname(rel)
                held = self.owner.get(folder)
                if held is None or (self.is_library(target) and not self.is_library(held)):
                    self.owner[folder] = target
        self.file_target = {rel: target for target, files in sources.items() for rel in files}
        self.closures = {}

    def is_library(self, target):
        return self.kinds.get(target, "").endswith("LIBRARY")

    def closure(self, target):
        if target not in self.closures:
            seen, todo = set(), [target]
            while todo:
                t = todo.pop()
                for dep in self.links.get(t, []):
                    if dep not in seen:
                        seen.add(dep)
                        todo.append(dep)
            self.closures[target] = seen
        return self.closures[target]

    def families(self, target):
        return {family(dep) for dep in self.closure(target)} - {None}

    def resolve(self, including, name):
        """The project file a quoted include names, relative to the root."""
        for base in (os.path.dirname(including), "", "tests"):
            rel = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(os.path.join(self.root, rel)):
                return rel
        return None

    def above(self, target, other):
        return target in self.rank and other in self.rank and self.rank[other] > self.rank[target]

    def check_include(self, target, rel, kind, name):
        if kind == "<":
            for pattern, fam in EXTERNAL:
                if pattern.search(name) and fam not in self.families(target):
                    return f"includes <{name}> of {fam}, which {target} does not link"
            return None
        header = self.resolve(rel, name)
        if header is None:
            return None  # generated, or the compiler reports it
        owner = self.owner.get(os.path.dirname(header))
        if owner is None:
            return f'includes "{name}", which no target holds'
        if owner == target:
            return None
        if self.above(target, owner):
            return f'includes "{name}" of {owner}, a layer above {target}'
        if owner in self.closure(target):
            return None
        if not self.is_library(owner) and set(self.links.get(owner, [])) - {target} <= self.closure(target):
            return None  # a fixture of another test folder, on what this target links too
        return f'includes "{name}" of {owner}, which {target} does not link'

    def check_links(self):
        for target in sorted(self.rank):
            for dep in self.links.get(target, []):
                if self.above(target, dep):
                    yield f"{target} links {dep}, a layer above its own"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    layers, kinds, sources, links = read_map(argv[1])
    root = os.path.abspath(argv[2])
    model = Layers(layers, kinds, sources, links, root)

    faults = [f"{argv[1]}: {fault}" for fault in model.check_links()]
    for folder, owner in sorted(model.owner.items()):
        for entry in sorted(os.listdir(os.path.join(root, folder))):
            rel = os.path.join(folder, entry)
            if not entry.endswith(SOURCE_SUFFIXES) or not os.path.isfile(os.path.join(root, rel)):
                continue
            target = model.file_target.get(rel, owner)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match:
                        fault = model.check_include(target, rel, match.group(1), match.group(2))
                        if fault:
                            faults.append(f"{rel}:{number}: {fault}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
