// Reading provider answers: HTML pages as their text, JSON that is not, and bodies that do not end.
import { describe, expect, it } from "vitest";
import { answerJson, answerStart, answerText, readableText } from "./provider_answer";

const Nginx502 =
  "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n" +
  "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n" +
  "<!-- a padding to disable MSIE and Chrome friendly error page -->\r\n".repeat(6);

const Portal =
  "<!DOCTYPE html>\n<html><head><title>Hotel WiFi</title><style>body{margin:0}</style>" +
  "<script>if (a < b) location = '/login';</script></head>\n" +
  "<body><h1>Please accept the terms</h1><p>Room&nbsp;number &amp; name &#8211; then &quot;Go&quot;</p></body></html>";

// A body that never ends, and whether its reader let go of it.
function endlessBody(piece = 256 * 1024) {
  const state = { cancelled: false, sent: 0 };
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      state.sent += piece;
      controller.enqueue(new Uint8Array(piece).fill(0x20));
    },
    cancel() {
      state.cancelled = true;
    },
  });
  return { body, state };
}

describe("readableText", () => {
  it.each<[string, string, string | null, string]>([
    ["a proxy's error page", Nginx502, "text/html", "502 Bad Gateway 502 Bad Gateway nginx"],
    ["a sign-in page, without its script and style", Portal, "text/html; charset=utf-8",
      'Hotel WiFi Please accept the terms Room number & name \u2013 then "Go"'],
    ["a page sent without a type", Nginx502, null, "502 Bad Gateway 502 Bad Gateway nginx"],
    ["JSON labelled as HTML", '{"error": "<b>bad</b>  key"}', "text/html", '{"error": "<b>bad</b>  key"}'],
    ["plain text", "Rate limit <reached>", "text/plain", "Rate limit <reached>"],
    ["a script never closed", "<html><body>Sign in<script>var x = '<b>';", "text/html", "Sign in"],
  ])("shows %s as its text", (_what, body, type, text) => {
    expect(readableText(body, type)).toBe(text);
  });

  it("gets through a page of many unclosed openings at once", () => {
    const page = "<html>" + "<!-- <script <style <b ".repeat(20_000);
    const started = performance.now();
    expect(readableText(page, "text/html")).toBe("");
    expect(performance.now() - started).toBeLessThan(2000);
  });
});

describe("answerJson", () => {
  it("reads JSON, and names what came instead when it is not", async () => {
    expect(await answerJson(new Response('{"a": 1}'))).toEqual({ a: 1 });
    const portal = new Response(Portal, { headers: { "Content-Type": "text/html; charset=utf-8" } });
    await expect(answerJson(portal)).rejects.toThrow(
      "the answer is not JSON (text/html; charset=utf-8): Hotel WiFi Please accept the terms Room number & name",
    );
    await expect(answerJson(new Response(""))).rejects.toThrow(/^the answer is not JSON \([^)]*\)$/);
  });
});

describe("reading a body that does not end", () => {
  it("stops at the limit and lets go of the rest", async () => {
    const whole = endlessBody();
    await expect(answerText(new Response(whole.body), 1024 * 1024)).rejects.toThrow(
      "the answer is larger than 1 MiB",
    );
    expect(whole.state.cancelled).toBe(true);

    const start = endlessBody();
    expect(await answerStart(new Response(start.body), 1000)).toBe(" ".repeat(1000));
    expect(start.state.cancelled).toBe(true);
  });

  it("answers a body of exactly the limit whole", async () => {
    expect(await answerText(new Response("x".repeat(4096)), 4096)).toBe("x".repeat(4096));
  });
});
