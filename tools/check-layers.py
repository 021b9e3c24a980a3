#!/usr/bin/env python3
"""Checks how the folders of src/ include each other.

Every folder may include only the folders below it (the table), headers of
another folder are included by their folder path ("core/clock.h"), and no two
folders include each other in a circle. Prints each offence; exits 1 on any.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')

# folder -> folders it may include (besides itself)
BELOW = {
    'core': set(),
    'platform': {'core'},
    'provider': {'core'},
    'playback': {'core', 'platform'},
    'ui': {'core', 'platform'},
    'features': {'core', 'platform', 'provider', 'playback', 'ui', 'features'},
    'app': {'core', 'platform', 'provider', 'playback', 'ui', 'features'},
    'host': {'platform'},
    'cli': {'core', 'provider'},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(rel):
    """'features/home/x.h' -> 'features/home'; 'core/x.h' -> 'core'."""
    parts = rel.split('/')
    if parts[0] == 'features' and len(parts) > 2:
        return '/'.join(parts[:2])
    return parts[0]


def layer_of(folder):
    return folder.split('/')[0]


def main():
    files = []
    for dirpath, _, names in os.walk(ROOT):
        for n in names:
            if n.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(dirpath, n), ROOT))
    known = set(files)
    edges = {}
    errors = []
    for rel in sorted(files):
        here = folder_of(rel)
        text = open(os.path.join(ROOT, rel), encoding='utf-8').read()
        for inc in INCLUDE.findall(text):
            if inc.endswith('.moc'):
                continue
            if inc in known:
                target = folder_of(inc)
            else:
                local = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
                if local in known and folder_of(local) == here:
                    continue  # a file of the same folder, or its sub-folder
                if local in known:
                    errors.append(f'{rel}: includes "{inc}" of another folder without its folder path')
                    continue
                continue  # generated or outside src/
            if target == here:
                continue
            if layer_of(target) not in BELOW.get(layer_of(here), set()):
                errors.append(f'{rel}: {here} may not include {inc} ({target} is not below it)')
            edges.setdefault(here, set()).add(target)

    # Circles between folders (features may use each other, but not both ways).
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(edges.get(n, ())):
            if state.get(m) == 1:
                errors.append('include cycle: ' + ' -> '.join(stack[stack.index(m):] + [m]))
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    for n in sorted(edges):
        if n not in state:
            visit(n)

    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
