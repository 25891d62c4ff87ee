"""The common ending of the data checkers: one line per problem, a count, and the exit status."""
import sys


def report(problems, subject, success):
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) in {subject}", file=sys.stderr)
        return 1
    print(success)
    return 0
