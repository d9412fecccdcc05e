#!/usr/bin/env python3
"""Size and stack check of one DOS program, run by the build after the link.

DOSBox does not catch a stack that runs into the data below it, so the worst
call chain is worked out at build time from GCC's call graph
(-fcallgraph-info=su, one .ci file beside every object) and compared with
the program's stack. The objects are the ones the link map names; only
functions that survived --gc-sections count. Recursion needs a bound
(--recursion NAME=DEPTH, NAME the function's plain name) or a guard
(--guard NAME=BYTES:LEVELS: the function calls itself only while BYTES of
stack are free, which the check proves to be enough for one call with
everything below it, and the stack must let the guard pass down to the
LEVELS-th call); a cycle without either, or a frame of unbounded size, fails
the check. Interrupt services (the BIOS,
DOS's hardware interrupts, our own handlers) run on the program's stack too:
--interrupt-margin bytes are kept for them.

Exit status 1 when the program outgrows its stack or memory, 2 on a bad input.
"""
import argparse
import functools
import os
import re
import subprocess
import sys

# The start-up code's routines (platform/msdos/startup-dos.S) have no call
# graph of their own: their pushes and return addresses, in bytes.
ASSEMBLY_FRAMES = {
    "dos_service": 24,
    "video_service": 24,
    "keyboard_service": 24,
    "dos_exec_raw": 30,
    "dos_far_service": 26,
}

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
USAGE = re.compile(r'\\n(\d+) bytes \(([^)]*)\)')


def linked_objects(map_path):
    """Objects of the link: the LOADed objects and the archive members used."""
    base = os.path.dirname(map_path)
    objects = []
    archives = {}
    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for m in re.finditer(r'^(\S+\.a)\((\S+)\)$', text, re.M):
        archives.setdefault(m.group(1), set()).add(m.group(2))
    for m in re.finditer(r'^LOAD (\S+)$', text, re.M):
        path = m.group(1)
        if path.endswith(".a"):
            continue
        objects.append(os.path.join(base, path))
    for archive, members in archives.items():
        # CMake keeps a library's objects in CMakeFiles/<name>.dir beside it.
        directory = os.path.join(base, os.path.dirname(archive))
        name = os.path.basename(archive)[3:-2]
        root = os.path.join(directory, "CMakeFiles", name + ".dir")
        for walk_root, _, files in os.walk(root):
            for file in files:
                if file in members:
                    objects.append(os.path.join(walk_root, file))
    return objects


def call_info(path):
    stem = path[: -len(".obj")] if path.endswith(".obj") else os.path.splitext(path)[0]
    return stem + ".ci"


@functools.lru_cache(maxsize=None)
def plain_name(title):
    """The function's qualified name without its parameters (each title is
    demangled once: every call starts a c++filt)."""
    symbol = title.split(":")[-1]
    try:
        out = subprocess.run(["c++filt", "-p", symbol], capture_output=True, text=True, check=True)
        name = out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        name = symbol
    return name.replace("(anonymous namespace)::", "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--elf", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--stack", type=int, required=True)
    parser.add_argument("--memory", type=int, required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--root", default="dos_start")
    parser.add_argument("--recursion", action="append", default=[])
    parser.add_argument("--guard", action="append", default=[])
    parser.add_argument("--interrupt-margin", type=int, default=256)
    parser.add_argument("--report", action="store_true", help="print, never fail")
    args = parser.parse_args()

    symbols = set()
    out = subprocess.run(["nm", args.elf], capture_output=True, text=True, check=True).stdout
    layout = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols.add(parts[2])
            layout[parts[2]] = int(parts[0], 16)

    frames = dict(ASSEMBLY_FRAMES)
    unbounded = []
    edges = {}
    for obj in linked_objects(args.map):
        ci = call_info(obj)
        if not os.path.exists(ci):
            if obj.endswith(".S.obj"):
                continue  # the start-up code: its own pushes are in the margin
            print(f"{args.name}: no call graph for {obj}", file=sys.stderr)
            return 2
        with open(ci, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = NODE.match(line)
                if m:
                    usage = USAGE.search(m.group(2))
                    if usage:
                        title = m.group(1)
                        if title.split(":")[-1] not in symbols:
                            continue  # dropped by the linker
                        frames[title] = int(usage.group(1))
                        if "dynamic" in usage.group(2) and "bounded" not in usage.group(2):
                            unbounded.append(title)
                    continue
                m = EDGE.match(line)
                if m:
                    edges.setdefault(m.group(1), set()).add(m.group(2))

    no_constructors = layout.get("__init_array_start") == layout.get("__init_array_end")
    bounds = {}
    for item in args.recursion:
        name, _, depth = item.partition("=")
        bounds[name] = int(depth)
    guards = {}
    for item in args.guard:
        name, _, spec = item.partition("=")
        room, _, levels = spec.partition(":")
        guards[name] = (int(room), int(levels or 1))
        bounds[name] = 1  # each further call is the guard's to allow

    problems = [f"unbounded frame in {plain_name(t)}" for t in unbounded]
    cost = {}
    best_next = {}
    state = {}

    def bound_of(title):
        name = plain_name(title)
        for key, depth in bounds.items():
            if name.split("(")[0].endswith(key):
                return depth
        return None

    def visit(title):
        if title in cost:
            return cost[title]
        if state.get(title) == "open":
            return None
        state[title] = "open"
        frame = frames.get(title, 0)
        worst = 0
        chosen = None
        recursive = False
        for target in sorted(edges.get(title, ())):
            if target == title:
                recursive = True
                continue
            if target == "__indirect_call":
                if title == args.root and no_constructors:
                    continue  # the constructor loop, with nothing in it
                problems.append(f"indirect call in {plain_name(title)}")
                continue
            sub = visit(target)
            if sub is None:
                problems.append(f"call cycle through {plain_name(title)} and {plain_name(target)}")
                continue
            if sub > worst:
                worst, chosen = sub, target
        depth = 1
        if recursive:
            depth = bound_of(title)
            if depth is None:
                problems.append(f"recursion of {plain_name(title)} without a bound")
                depth = 1
        state[title] = "done"
        cost[title] = frame * depth + worst
        best_next[title] = (chosen, depth)
        return cost[title]

    root = args.root
    total = visit(root) or 0
    chain = []
    node = root
    while node is not None:
        chosen, depth = best_next.get(node, (None, 1))
        label = plain_name(node)
        chain.append(f"{label} {frames.get(node, 0)}" + (f" x{depth}" if depth > 1 else ""))
        node = chosen

    def deepest_prefix(node, target, seen):
        """The largest sum of frames on a call path from node down to target, target's excluded."""
        if node == target:
            return 0
        if node in seen:
            return None
        seen = seen | {node}
        best = None
        for sub in edges.get(node, ()):
            if sub == node:
                continue
            below = deepest_prefix(sub, target, seen)
            if below is not None and (best is None or below > best):
                best = below
        return None if best is None else frames.get(node, 0) + best

    for title in cost if guards else ():
        name = plain_name(title).split("(")[0]
        for key, (room, levels) in guards.items():
            if not name.endswith(key):
                continue
            # One more call: its return address, then its whole chain.
            needed_here = cost[title] + 4 + args.interrupt_margin
            print(f"  guard of {key}: one call takes {cost[title]} + 4 + {args.interrupt_margin} "
                  f"for interrupts = {needed_here} of the {room} it is allowed")
            if needed_here > room:
                problems.append(f"{key} takes {needed_here} bytes, over the {room} its guard allows")
            # Where the guard asks for the call to level n: the path down to
            # the first call, n - 1 frames of it with their return addresses,
            # and a little for the stack query itself.
            prefix = deepest_prefix(root, title, frozenset()) or 0
            used = prefix + (levels - 1) * (frames.get(title, 0) + 4) + 32
            print(f"  {key} reaches level {levels}: {used} used there + {room} = {used + room} "
                  f"of the {args.stack}-byte stack")
            if used + room > args.stack:
                problems.append(f"the stack does not let {key} reach level {levels}")

    if "__file_size" in layout:  # an .EXE
        file_size = layout["__file_size"]
        memory = layout.get("__memory", 0)
    else:
        file_size = layout.get("__file_end", 0) - 0x100
        memory = layout.get("__stack_top", 0)
    needed = total + args.interrupt_margin
    print(f"{args.name}: file {file_size} bytes, memory {memory} bytes (limit {args.memory}), "
          f"stack {args.stack}: worst call chain {total} + {args.interrupt_margin} for interrupts = {needed}")
    print(f"  chain: {' > '.join(chain)}")
    # The report before the verdict, also where both streams go to one pipe.
    sys.stdout.flush()
    failed = False
    for p in sorted(set(problems)):
        print(f"  {args.name}: {p}", file=sys.stderr)
        failed = True
    if needed > args.stack:
        print(f"  {args.name}: the worst call chain needs {needed} bytes of a {args.stack}-byte stack",
              file=sys.stderr)
        failed = True
    if memory > args.memory:
        print(f"  {args.name}: {memory} bytes of memory, over its {args.memory}", file=sys.stderr)
        failed = True
    return 1 if failed and not args.report else 0


if __name__ == "__main__":
    sys.exit(main())
