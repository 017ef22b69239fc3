// The page-side HTTP client over a fake back end that speaks the shell's http.* protocol.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { shellFetch } from "./shell_fetch";
import { installBridge } from "./testing/fakes";

interface FakeRequest {
  args: Record<string, unknown>;
  sent: boolean;
  cancelled: boolean;
  answerHead?: (head: unknown) => void;
  failHead?: (text: string) => void;
  // The body reads that wait, oldest first; the back end lets two wait at once.
  pendingReads: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[];
}

// The network side of the fake: the test answers the head and pushes body pieces.
class FakeHttp {
  requests = new Map<number, FakeRequest>();
  private next = 1;

  handlers() {
    return {
      "http.fetch": (args: Record<string, unknown>) => {
        const url = String(args["url"]);
        if (!/^https?:/.test(url)) throw `url not allowed on the configured scope: ${url}`;
        const rid = this.next++;
        this.requests.set(rid, { args, sent: false, cancelled: false, pendingReads: [] });
        return rid;
      },
      "http.fetch_send": (args: Record<string, unknown>) =>
        new Promise((resolve, reject) => {
          const request = this.at(args);
          request.sent = true;
          request.answerHead = resolve;
          // As the back end does, a failed send answers a read already waiting with its failure.
          request.failHead = (text) => {
            reject(text);
            for (const read of request.pendingReads.splice(0)) read.reject(text);
          };
        }),
      "http.fetch_read_body": (args: Record<string, unknown>) =>
        new Promise((resolve, reject) => {
          const request = this.at(args);
          if (!request.sent) throw `the response to request ${String(args["rid"])} has not arrived`;
          if (request.pendingReads.length >= 2) throw `2 body reads of request ${String(args["rid"])} are already waiting`;
          request.pendingReads.push({ resolve, reject });
        }),
      "http.fetch_cancel": (args: Record<string, unknown>) => this.cancel(args),
      "http.fetch_cancel_body": (args: Record<string, unknown>) => this.cancel(args),
    };
  }

  private at(args: Record<string, unknown>): FakeRequest {
    const request = this.requests.get(Number(args["rid"]));
    if (!request) throw `unknown request id ${String(args["rid"])}`;
    return request;
  }

  private cancel(args: Record<string, unknown>) {
    const request = this.requests.get(Number(args["rid"]));
    if (request) {
      request.cancelled = true;
      for (const read of request.pendingReads.splice(0)) read.reject("request cancelled");
      request.failHead?.("request cancelled");
    }
    return null;
  }

  head(rid: number, status = 200, headers: [string, string][] = [["Content-Type", "text/event-stream"]]) {
    this.requests.get(rid)?.answerHead?.({ status, statusText: "OK", url: "http://h/final", headers });
  }

  // Answers the oldest waiting read with the piece (null: the end of the body).
  async piece(rid: number, text: string | null) {
    await vi.waitFor(() => expect(this.requests.get(rid)?.pendingReads.length).toBeGreaterThan(0));
    const read = (this.requests.get(rid) as FakeRequest).pendingReads.shift();
    read?.resolve(text === null ? { done: true } : { data: Buffer.from(text).toString("base64") });
  }
}

let http: FakeHttp;

beforeEach(() => {
  http = new FakeHttp();
  installBridge(http.handlers());
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const decoder = new TextDecoder();

describe("shellFetch", () => {
  it("sends method, headers and body, and streams the body piece by piece", async () => {
    const responding = shellFetch("http://h/v1/chat/completions", {
      method: "post",
      headers: { Authorization: "Bearer k" },
      body: '{"stream":true}',
    });
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    expect(http.requests.get(1)?.args).toEqual({
      url: "http://h/v1/chat/completions",
      method: "POST",
      headers: [
        ["authorization", "Bearer k"],
        ["content-type", "text/plain;charset=UTF-8"],
      ],
      body: { text: '{"stream":true}' },
    });
    http.head(1, 200, [["Content-Type", "text/event-stream"], ["X-Two", "a"], ["X-Two", "b"]]);
    const response = await responding;
    expect(response.ok).toBe(true);
    expect(response.url).toBe("http://h/final");
    expect(response.headers.get("x-two")).toBe("a, b");

    const reader = (response.body as ReadableStream<Uint8Array>).getReader();
    await http.piece(1, "data: one\n\n");
    expect(decoder.decode((await reader.read()).value)).toBe("data: one\n\n");
    await http.piece(1, "data: two\n\n");
    expect(decoder.decode((await reader.read()).value)).toBe("data: two\n\n");
    await http.piece(1, null);
    expect((await reader.read()).done).toBe(true);
  });

  // A streamed answer's first pieces come right behind its headers, one by one; a read asked for
  // only once the headers (or the piece before) had reached the page came a round trip later.
  it("has two body reads waiting in the back end from the send on, before the headers", async () => {
    const responding = shellFetch("http://h/v1/chat/completions", { method: "POST", body: "{}" });
    await vi.waitFor(() => expect(http.requests.get(1)?.pendingReads).toHaveLength(2));
    http.head(1);
    await http.piece(1, "data: role\n\n");
    await http.piece(1, "data: one\n\n");
    const reader = ((await responding).body as ReadableStream<Uint8Array>).getReader();
    expect(decoder.decode((await reader.read()).value)).toBe("data: role\n\n");
    expect(decoder.decode((await reader.read()).value)).toBe("data: one\n\n");
    // Each piece taken sends the next read: two keep waiting.
    await vi.waitFor(() => expect(http.requests.get(1)?.pendingReads).toHaveLength(2));
    await http.piece(1, null);
    expect((await reader.read()).done).toBe(true);
  });

  it("offers text() and json() as the page's fetch does", async () => {
    const responding = shellFetch("https://h/v1/models");
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    http.head(1, 401, [["Content-Type", "application/json"]]);
    const response = await responding;
    expect(response.status).toBe(401);
    expect(response.ok).toBe(false);
    const body = response.json();
    await http.piece(1, '{"error":');
    await http.piece(1, '"bad key"}');
    await http.piece(1, null);
    expect(await body).toEqual({ error: "bad key" });
  });

  it("rejects with a TypeError carrying the shell's text", async () => {
    await expect(shellFetch("file:///etc/passwd")).rejects.toThrow(
      new TypeError("url not allowed on the configured scope: file:///etc/passwd"),
    );
    const responding = shellFetch("http://h/");
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    http.requests.get(1)?.failHead?.("error sending request: Couldn't connect to server");
    await expect(responding).rejects.toThrow(new TypeError("error sending request: Couldn't connect to server"));
  });

  it("names a header whose value cannot be sent, without showing the value", async () => {
    const key = "gsk_live\u200B0123456789"; // pasted with a zero-width space inside
    const refused = shellFetch("http://h/", { headers: { Authorization: `Bearer ${key}` } });
    await expect(refused).rejects.toThrow(
      new TypeError("the value of header Authorization holds characters that a request header cannot carry"),
    );
    expect(http.requests.size).toBe(0);
  });

  it("aborts before sending, while waiting for the headers and in the middle of the body", async () => {
    const early = new AbortController();
    early.abort();
    await expect(shellFetch("http://h/", { signal: early.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(http.requests.size).toBe(0);

    const waiting = new AbortController();
    const responding = shellFetch("http://h/", { signal: waiting.signal });
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    waiting.abort();
    await expect(responding).rejects.toMatchObject({ name: "AbortError" });
    expect(http.requests.get(1)?.cancelled).toBe(true);

    const streaming = new AbortController();
    const second = shellFetch("http://h/", { signal: streaming.signal });
    await vi.waitFor(() => expect(http.requests.get(2)?.sent).toBe(true));
    http.head(2);
    const reader = ((await second).body as ReadableStream<Uint8Array>).getReader();
    await http.piece(2, "data: one\n\n");
    await reader.read();
    streaming.abort();
    await expect(reader.read()).rejects.toMatchObject({ name: "AbortError" });
    expect(http.requests.get(2)?.cancelled).toBe(true);
  });

  it("lets a reader cancel the body, which cancels the request", async () => {
    const responding = shellFetch("http://h/");
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    http.head(1);
    await (await responding).body?.cancel();
    expect(http.requests.get(1)?.cancelled).toBe(true);
  });

  it("sends form data with its files as bytes", async () => {
    const form = new FormData();
    form.append("model", "whisper-large-v3");
    form.append("file", new Blob([new Uint8Array([0, 1, 255])], { type: "audio/mp4" }), "voice.mp4");
    void shellFetch("http://h/v1/audio/transcriptions", {
      method: "POST",
      headers: { "Content-Type": "multipart/form-data" },
      body: form,
    });
    await vi.waitFor(() => expect(http.requests.get(1)?.sent).toBe(true));
    const args = http.requests.get(1)?.args as Record<string, unknown>;
    expect(args["headers"]).toEqual([]);
    expect(args["body"]).toEqual({
      form: [
        { name: "model", value: "whisper-large-v3" },
        { name: "file", base64: "AAH/", filename: "voice.mp4", contentType: "audio/mp4" },
      ],
    });
  });
});
