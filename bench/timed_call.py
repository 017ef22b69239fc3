"""A page call timed inside the main page, around the call itself: the command as a page sees it
(the bridge adds well under a millisecond). Shared by the benches that time desktop commands."""

import json

TIMED = """
const t0 = performance.now();
let answer;
try { answer = { ok: await window.__KESTRO_BRIDGE__.invoke(%s, %s) }; }
catch (e) { answer = { error: String(e) }; }
return { ms: performance.now() - t0, answer };
"""


def timed(kestro, command, args):
    """Answers (milliseconds, the command's value); a command that failed raises."""
    result = kestro.eval(TIMED % (json.dumps(command), json.dumps(args)))
    if "ok" not in result["answer"]:
        raise RuntimeError(f"{command}: {result['answer']}")
    return result["ms"], result["answer"]["ok"]
