#!/usr/bin/python3
"""An independent GSSAPI peer for the login-context tests, on python3-gssapi.

Tokens travel as hexadecimal lines on standard input and output.
  gsspeer.py accept        reads initiator tokens; answers "TOKEN <hex>" for
                           every output token, then "NAME <initiator>" once
                           the context is complete.
  gsspeer.py init SERVICE  writes "TOKEN <hex>" (mutual authentication asked
                           for), reads the acceptor's answer and writes
                           "COMPLETE" once the context is complete.
Errors end the run with "ERROR <text>".
"""
import sys

import gssapi


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    try:
        if sys.argv[1] == "accept":
            ctx = gssapi.SecurityContext(usage="accept")
            while not ctx.complete:
                token = ctx.step(bytes.fromhex(sys.stdin.readline().strip()))
                if token:
                    say("TOKEN " + token.hex())
            say("NAME " + str(ctx.initiator_name))
        else:
            name = gssapi.Name(sys.argv[2], gssapi.NameType.hostbased_service)
            flags = gssapi.RequirementFlag
            ctx = gssapi.SecurityContext(name=name, usage="initiate",
                                         flags=[flags.mutual_authentication, flags.replay_detection,
                                                flags.confidentiality, flags.integrity])
            say("TOKEN " + ctx.step().hex())
            while not ctx.complete:
                token = ctx.step(bytes.fromhex(sys.stdin.readline().strip()))
                if token:
                    say("TOKEN " + token.hex())
            say("COMPLETE")
    except Exception as e:  # noqa: BLE001 - reported to the test
        say("ERROR " + str(e).replace("\n", " "))
        sys.exit(1)


if __name__ == "__main__":
    main()
