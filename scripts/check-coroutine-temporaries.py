#!/usr/bin/env python3
"""Finds braced initialisers inside co_await expressions.

g++ 12 destroys an aggregate that is brace-initialised inside a co_await expression twice
(also when it is converted on its way into the awaited call, e.g. into a std::optional or a
const reference): the second destruction frees what the first already freed. Named values,
std::move(named), a prvalue returned by a call and non-aggregate constructors are handled
correctly, so only braces need to stay out of the awaited expression. Build the value in a
named local first. tests/core/coroutine_arguments_test.cpp shows the fault and the safe
forms on the compiler in use.

Exit status 1 and one line per finding when a source file breaks the rule.
"""
import pathlib
import re
import sys

ROOTS = ["src", "tools", "bench", "tests"]
ALLOWED = {"tests/core/coroutine_arguments_test.cpp"}


def strip(text):
    """Comments and string literals blanked out, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not text[i - 1 : i].isalnum()):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def awaited_expressions(code):
    """(offset, expression) for each co_await up to the end of its full expression."""
    for match in re.finditer(r"\bco_await\b", code):
        depth, j = 0, match.end()
        while j < len(code):
            ch = code[j]
            if ch in "([{":
                depth += 1
            elif ch in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif ch in ";," and depth == 0:
                break
            j += 1
        yield match.start(), code[match.end() : j]


def lambda_bodies_removed(expression):
    """A lambda's body is its own scope: braces there are not initialisers."""
    return re.sub(r"\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<>, ]+)?\s*\{", "] (", expression)


def main():
    base = pathlib.Path(__file__).resolve().parent.parent
    findings = []
    for root in ROOTS:
        for path in sorted((base / root).rglob("*")):
            if path.suffix not in (".cpp", ".h") or str(path.relative_to(base)) in ALLOWED:
                continue
            code = strip(path.read_text(encoding="utf-8"))
            for offset, expression in awaited_expressions(code):
                if "{" in lambda_bodies_removed(expression):
                    line = code.count("\n", 0, offset) + 1
                    findings.append(f"{path.relative_to(base)}:{line}: braces inside co_await: "
                                    + " ".join(expression.split())[:100])
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
