"""Names a macro puts together with `##`, for the checks that look for a name.

A check reading the sources for a name cannot see one pasted from pieces
(`QFile##Dialog`), yet most pasting builds harmless names (`m_##name`). This
reads each pasting macro, puts its pieces together with the arguments of every
call to it under src/, and answers the pastings that may form a forbidden name.
A piece it cannot know (a parameter of an enclosing macro, an argument that is
no plain name) may be anything, so a pasting with such a piece is answered when
its known pieces fit a forbidden name.
"""
import os
import re

STRING = re.compile(r'"(?:\\.|[^"\\\n])*"' + "|'(?:\\\\.|[^'\\\\\\n])*'")
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
DEFINE = re.compile(r'^[ \t]*#[ \t]*define[ \t]+(\w+)(?:\(([^)]*)\))?(.*)$', re.M)
# One pasting: names joined by `##`, spaces allowed around each.
CHAIN = re.compile(r'\w+(?:\s*##\s*\w+)+')
IDENT = re.compile(r'^[A-Za-z_]\w*$')


def code_of(text):
    """The text without comments and texts, lines kept in place."""
    text = STRING.sub('""', text)
    return COMMENT.sub(lambda m: '\n' * m.group(0).count('\n'), text)


def _joined(text):
    """Continued lines joined, each joined line remembered at its first line."""
    out = []
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        first = i
        line = lines[i]
        while line.endswith('\\') and i + 1 < len(lines):
            i += 1
            line = line[:-1] + ' ' + lines[i]
        out.append((first + 1, line))
        i += 1
    return out


def _arguments(text, start):
    """The top-level arguments of the call whose '(' is at text[start]."""
    depth = 0
    args = []
    current = ''
    for ch in text[start:]:
        if ch in '([{':
            depth += 1
            if depth == 1:
                continue
        elif ch in ')]}':
            depth -= 1
            if depth == 0:
                args.append(current.strip())
                return args
        elif ch == ',' and depth == 1:
            args.append(current.strip())
            current = ''
            continue
        current += ch
    return None


class _Pasting:
    def __init__(self, rel, line, macro, params, pieces):
        self.rel = rel
        self.line = line
        self.macro = macro
        self.params = params
        self.pieces = pieces


def _fits(pieces, values, names):
    """Whether the pieces, a parameter taking its value (None: any name), may form one of the names."""
    pattern = ''
    for piece in pieces:
        if piece in values:
            value = values[piece]
            pattern += r'\w*' if value is None else re.escape(value)
        else:
            pattern += re.escape(piece)
    return any(re.fullmatch(pattern, name) for name in names)


def forbidden_pastings(root, names, tops=('src',)):
    """(file, line) of every `##` under the folders `tops` that may form one of `names`."""
    files = []
    for top in tops:
        for dirpath, _, found in os.walk(os.path.join(root, top)):
            for name in sorted(found):
                if name.endswith(('.h', '.hpp', '.cpp')):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding='utf-8', errors='replace') as f:
                        files.append((os.path.relpath(path, root), code_of(f.read())))

    pastings = []
    hits = set()
    for rel, code in files:
        for number, line in _joined(code):
            if '##' not in line:
                continue
            m = DEFINE.match(line)
            params = []
            macro = None
            body = line
            if m:
                macro = m.group(1)
                params = [p.strip() for p in (m.group(2) or '').split(',') if p.strip()]
                body = m.group(3)
            for chain in CHAIN.finditer(body):
                pieces = re.split(r'\s*##\s*', chain.group(0))
                p = _Pasting(rel, number, macro, params, pieces)
                if not any(piece in params for piece in pieces):
                    if _fits(pieces, {}, names):
                        hits.add((rel, number))
                    continue
                pastings.append(p)
            if '##' in body and not CHAIN.search(body):
                hits.add((rel, number))  # pieces this reader cannot tell apart

    by_macro = {}
    for p in pastings:
        by_macro.setdefault(p.macro, []).append(p)
    for macro, ps in by_macro.items():
        call = re.compile(r'\b' + re.escape(macro) + r'\s*\(')
        for rel, code in files:
            for number, line in _joined(code):
                d = DEFINE.match(line)
                enclosing = [q.strip() for q in (d.group(2) or '').split(',')] if d else []
                searched = d.group(3) if d else line
                for c in call.finditer(searched):
                    args = _arguments(searched, c.end() - 1)
                    if args is None:
                        continue
                    for p in ps:
                        values = {}
                        for i, param in enumerate(p.params):
                            arg = args[i] if i < len(args) else ''
                            known = IDENT.match(arg) and arg not in enclosing
                            values[param] = arg if known else None
                        if _fits(p.pieces, values, names):
                            hits.add((p.rel, p.line))
    return sorted(hits)
