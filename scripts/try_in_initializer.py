#!/usr/bin/env python3
"""Finds CV_TRY in a braced initializer after a member that may own memory.

g++ doesn't destroy the members that a braced initializer has already built when a statement
expression returns from the middle of it, so such a member leaks on the error path. Types come from
the declarations of the tree; a member whose type can't be shown to be free of owned memory counts
as owning, so the check errs on the side of reporting.
"""

import functools
import re
import sys
from pathlib import Path

LITERALS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S
)
RECORD = re.compile(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;()]+))?\{")
ENUM = re.compile(r"\benum\s+(?:class\s+|struct\s+)?(\w+)\s*(?::\s*[\w:]+\s*)?\{")
ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*([^;]+);")
NAMESPACE = re.compile(r"\bnamespace\s+([\w:]+)\s*\{")
# What stands before a brace that opens a body rather than an initializer.
BODY_BEFORE = re.compile(
    r"(?:[)\]]|->[^;{}=]*|\b(?:else|do|try|mutable|noexcept|override|final|const|namespace"
    r"|struct|class|union|enum)\b[^;{}()=]*)\s*$"
)
NOT_FIELDS = re.compile(
    r"^(?:using|friend|static|typedef|template|enum|struct|class|union)\b|\boperator\b|\("
)
KEYWORDS = {"return", "co_return", "co_yield", "throw", "const", "constexpr", "static", "auto"}
# Types without owned memory of their own; templates among them own what their arguments own.
PLAIN = re.compile(
    r"(?:bool|char|wchar_t|short|int|long|unsigned|signed|float|double|u?int\d+_t|u?intptr_t"
    r"|size_t|ptrdiff_t|std::byte|std::string_view|std::span<.*>|std::chrono::\w+(?:<.*>)?"
    r"|std::array<(?P<element>[^,]*),.*>|std::(?:optional|pair|tuple)<(?P<arguments>.*)>|.*[*&])"
)


def blank(text):
    """The text with comments and literals turned into spaces, lines kept."""
    return LITERALS.sub(lambda match: re.sub(r"[^\n]", " ", match[0]), text)


def matching(code, opening):
    """The index of the bracket that closes the one at `opening`."""
    depth = 0
    for index in range(opening, len(code)):
        if code[index] in "([{":
            depth += 1
        elif code[index] in ")]}":
            depth -= 1
            if depth == 0:
                return index
    return len(code)


def flatten(code, start, end):
    """code[start:end] with the insides of its brackets left out."""
    out, depth = [], 0
    for char in code[start:end]:
        if char in "([{":
            depth += 1
            if depth == 1:
                out.append(char)
        elif char in ")]}":
            depth -= 1
            if depth == 0:
                out.append(char)
        elif depth == 0:
            out.append(char)
    return "".join(out)


def split_arguments(text):
    """Template arguments at the outermost level."""
    parts, depth, current = [], 0, []
    for char in text:
        depth += {"<": 1, ">": -1}.get(char, 0)
        if char == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(char)
    return [*parts, "".join(current)]


class Index:
    """The records, enumerations and aliases that the tree declares, by their unqualified names."""

    def __init__(self, paths):
        self.records, self.enums, self.aliases = {}, set(), {}
        for path in sorted(set(paths)):
            code = blank(path.read_text())
            spaces = NAMESPACE.findall(code)
            space = spaces[0] if spaces else ""
            self.enums.update(ENUM.findall(code))
            for name, target in ALIAS.findall(code):
                self.aliases.setdefault(name, target.strip())
            for match in RECORD.finditer(code):
                bases = split_arguments(match[2] or "")
                bases = [base.split()[-1] for base in bases if base.strip()]
                fields = self.fields(code, match.end() - 1)
                self.records.setdefault(match[1], []).append((space, bases, fields))

    @staticmethod
    def fields(code, opening):
        """The (type, name) of each data member of the body that opens at `opening`."""
        statements, current = [], ""
        body = flatten(code, opening + 1, matching(code, opening))
        for piece in re.split(r"(;|\{\})", body):
            # A body ends a function as a semicolon ends a declaration.
            if piece == ";" or (piece == "{}" and "(" in current):
                statements.append(current)
                current = ""
            else:
                current += piece

        found = []
        for statement in statements:
            statement = re.sub(
                r"\b(?:public|private|protected)\s*:|\[\]|\bmutable\b", "", statement
            )
            declaration = re.split(r"=|\{\}", statement)[0].strip()
            if not declaration or NOT_FIELDS.search(declaration):
                continue
            parts = re.fullmatch(r"(.*[\w>*&])\s*\b(\w+)", declaration, re.S)
            if parts:
                found.append((" ".join(parts[1].split()), parts[2]))
        return found

    def candidates(self, qualified, space):
        """The records that a possibly qualified name may mean, seen from namespace `space`."""
        *spaces, name = qualified.split("::")
        found = self.records.get(name, [])
        if spaces:
            near = [record for record in found if record[0].endswith(spaces[-1])]
        else:
            near = [record for record in found if (space + "::").startswith(record[0] + "::")]
        return near or found

    def members(self, record, seen):
        """All data members of a record, those of its bases first, or None if a base is unknown."""
        space, bases, fields = record
        members = []
        for base in bases:
            base_records = self.candidates(re.sub(r"<.*", "", base), space)
            if len(base_records) != 1 or base in seen:
                return None
            inherited = self.members(base_records[0], seen | {base})
            if inherited is None:
                return None
            members += inherited
        return members + [(space, *field) for field in fields]

    @functools.cache
    def may_own(self, type_name, space, seen=frozenset()):
        """Whether a value of the type may own memory: unless the declarations show otherwise."""
        type_name = re.sub(r"\b(?:const|volatile|typename|struct|class)\b", "", type_name).strip()
        type_name = type_name.removeprefix("::").removeprefix("cv::")
        plain = PLAIN.fullmatch(type_name)
        if plain:
            if plain["element"]:
                return self.may_own(plain["element"].strip(), space, seen)
            arguments = split_arguments(plain["arguments"] or "")
            return any(self.may_own(part.strip(), space, seen) for part in arguments if part)
        bare = re.sub(r"<.*", "", type_name)
        name = bare.split("::")[-1]
        if name in self.enums:
            return False
        records = self.candidates(bare, space)
        if not records and name in self.aliases and name not in seen:
            return self.may_own(self.aliases[name], space, seen | {name})
        if not records or name in seen:
            return True
        for record in records:
            members = self.members(record, seen | {name})
            if members is None or any(
                self.may_own(member, where, seen | {name}) for where, member, _ in members
            ):
                return True
        return False

    def member_may_own(self, record_name, space, designator, position):
        """Whether the earlier member, named or at its place, may own memory."""
        records = self.candidates(record_name, space) if record_name else []
        if not records and designator:
            records = [record for found in self.records.values() for record in found]
        if not records:
            return True

        known = False
        for record in records:
            members = self.members(record, frozenset())
            if members is None:
                return True
            if designator:
                types = [(where, member) for where, member, name in members if name == designator]
            else:
                # Each base is one element, ahead of the record's own fields.
                space, bases, fields = record
                places = [(space, base) for base in bases] + [(space, kind) for kind, _ in fields]
                types = places[position : position + 1]
            known = known or bool(types)
            if any(self.may_own(member, where) for where, member in types):
                return True
        return not known


def initializer_type(code, opening):
    """The record that the braces at `opening` build, where the text before them names it."""
    before = code[:opening]
    for pattern in (r"([A-Za-z_][\w:]*)\s+[A-Za-z_]\w*\s*=?\s*$", r"([A-Za-z_][\w:]*)\s*$"):
        named = re.search(pattern, before)
        if named and named[1] not in KEYWORDS:
            return named[1]
    return None


def findings(path, index):
    code = blank(path.read_text())
    spaces = NAMESPACE.findall(code)
    space = spaces[0] if spaces else ""
    for match in re.finditer(r"\bCV_TRY\s*\(", code):
        inner = match.start()
        opening = inner
        while True:
            opening = max(code.rfind(char, 0, opening) for char in "([{")
            if opening < 0:
                break
            if matching(code, opening) < inner:
                continue
            if code[opening] == "{":
                elements = flatten(code, opening + 1, inner).split(",")
                if ";" in "".join(elements) or BODY_BEFORE.search(code[:opening]):
                    break
                record = initializer_type(code, opening)
                for position, element in enumerate(elements[:-1]):
                    designator = re.match(r"\s*\.(\w+)\s*=", element)
                    name = designator and designator[1]
                    if index.member_may_own(record, space, name, position):
                        line = code.count("\n", 0, match.start()) + 1
                        member = designator[1] if designator else f"element {position + 1}"
                        yield path, line, member
                        break
                else:
                    inner = opening
                    continue
                break
            inner = opening


def check(files, declarations):
    """Reports each CV_TRY of `files` that may leak. Types are looked up in `declarations`."""
    index = Index(declarations)
    clean = True
    for path, line, member in (found for path in files for found in findings(path, index)):
        print(f"{path}:{line}: CV_TRY in a braced initializer after {member}, which may own "
              "memory that the early return leaks; compute the value in a statement before")
        clean = False
    return clean


if __name__ == "__main__":
    sources = [Path(name) for name in sys.argv[1:]]
    tree = sorted(path for path in Path("src").rglob("*") if path.suffix in (".h", ".cpp"))
    sys.exit(0 if check(sources, tree + sources) else 1)
