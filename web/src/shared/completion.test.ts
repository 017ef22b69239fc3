// The AI request client against a scripted provider behind the page's own fetch.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CutShortError,
  FirstTokenLimitMs,
  PlainRequestLimitMs,
  buildChatRequest,
  resolveProviderConfig,
  runCompletion,
  type ProviderConfig,
} from "./completion";
import { beginSettingsSession } from "./settings_session";
import { readRawSettings, saveSettings } from "./settings";
import { readSseStream } from "./sse";
import { installStorage } from "./testing/fakes";

interface SeenRequest {
  url: string;
  init: { method: string; headers: Record<string, string>; body?: string; signal?: AbortSignal };
  stream: boolean;
}

const encoder = new TextEncoder();

// A body the test writes into piece by piece; it errors when the request's signal fires.
function pushBody(signal?: AbortSignal) {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  signal?.addEventListener("abort", () => controller.error(new DOMException("aborted", "AbortError")));
  return {
    body,
    write: (text: string) => controller.enqueue(encoder.encode(text)),
    end: () => controller.close(),
  };
}

const event = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`;
const plainAnswer = (content: unknown, status = 200) =>
  new Response(JSON.stringify({ choices: [{ message: { content } }] }), { status });

const htmlPage = (status: number, inner: string) =>
  new Response(`<!DOCTYPE html>\n<html>${inner}</html>`, { status, headers: { "Content-Type": "text/html" } });

let seen: SeenRequest[];
let answer: (request: SeenRequest) => Response | Promise<Response>;

beforeEach(() => {
  installStorage();
  beginSettingsSession();
  seen = [];
  answer = () => plainAnswer("Hello");
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: SeenRequest["init"]) => {
      const request = { url, init, stream: JSON.parse(init.body ?? "{}").stream === true };
      seen.push(request);
      if (init.signal?.aborted) return Promise.reject(new DOMException("aborted", "AbortError"));
      return new Promise<Response>((resolve, reject) => {
        init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        Promise.resolve(answer(request)).then(resolve, reject);
      });
    }),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const config = (overrides: Partial<ProviderConfig> = {}): ProviderConfig => ({
  provider: "groq",
  apiKey: "gsk",
  model: "",
  prompts: { useCustom: false },
  cleanPunctuation: true,
  ...overrides,
});

describe("buildChatRequest", () => {
  it("builds the endpoint, headers and body of each provider", () => {
    const custom = buildChatRequest("hi", config({ provider: "custom", apiKey: " ", customBaseUrl: "http://h:1/v1/chat/completions/" }));
    expect(custom.endpoint).toBe("http://h:1/v1/chat/completions");
    expect(custom.headers).toEqual({ "Content-Type": "application/json" });
    expect(custom.payload.model).toBe("llama3");
    expect(Object.keys(custom.payload)).toEqual(["model", "messages", "temperature"]);

    const openrouter = buildChatRequest("hi", config({ provider: "openrouter", apiKey: " k ", model: " m ", style: "retry" }));
    expect(openrouter.headers["Authorization"]).toBe("Bearer k");
    expect(openrouter.headers["X-Title"]).toBe("Kestro Desktop Utility");
    expect(openrouter.headers["HTTP-Referer"]).toMatch(/^https:\/\//);
    expect(openrouter.payload).toMatchObject({ model: "m", temperature: 0.9 });
    expect(buildChatRequest("hi", config()).payload.temperature).toBe(0.3);
  });
});

describe("runCompletion", () => {
  it("refuses a provider without a key before sending anything", async () => {
    expect(await runCompletion("x", config({ apiKey: "  " }))).toEqual({
      success: false,
      output: "",
      error: "No API Key set for 'GROQ'. Please enter your API key in Settings.",
    });
    expect(seen).toHaveLength(0);
  });

  // [what it shows, provider answer, the result's error]
  it.each<[string, () => Response, string]>([
    ["an error status with a long body", () => new Response("e".repeat(300), { status: 429 }), `Provider HTTP 429: ${"e".repeat(200)}`],
    ["an error status with an empty body", () => new Response("", { status: 500 }), "Provider HTTP 500: "],
    ["no content", () => plainAnswer(null), "LLM provider returned empty completion response."],
    ["only white space", () => plainAnswer("  \n"), "LLM provider returned empty completion response."],
    ["content that is not text", () => plainAnswer(5), "LLM Request failed: the completion's content is not text"],
    ["a body that is not JSON", () => new Response("<html>"), "LLM Request failed: "],
    ["a sign-in page in place of the answer", () => htmlPage(200, "<title>Hotel WiFi</title><p>Please sign in</p>"),
      "LLM Request failed: the answer is not JSON (text/html): Hotel WiFi Please sign in"],
    ["a proxy's error page", () => htmlPage(502, "<head><title>502 Bad Gateway</title></head><h1>Bad Gateway</h1>"),
      "Provider HTTP 502: 502 Bad Gateway Bad Gateway"],
    [
      "an answer the model stopped at its output limit",
      () => new Response(JSON.stringify({ choices: [{ message: { content: "Die erste Hälfte" }, finish_reason: "length" }] })),
      CutShortError,
    ],
  ])("reports %s as one text", async (_what, respond, error) => {
    answer = respond;
    const result = await runCompletion("x", config());
    expect(result.success).toBe(false);
    expect(result.error?.startsWith(error)).toBe(true);
  });

  it("names a custom base typed without http:// as the fault and sends nothing", async () => {
    const bare = config({ provider: "custom", apiKey: "", customBaseUrl: "localhost:1234/v1" });
    for (const streamOptions of [undefined, { onChunk: () => {} }]) {
      expect(await runCompletion("x", bare, "translate", streamOptions)).toEqual({
        success: false,
        output: "",
        error: "LLM Request failed: the address localhost:1234/v1/chat/completions does not start with http:// or https://",
      });
    }
    expect(seen).toHaveLength(0);
  });

  it("trims and cleans a plain answer, and cleans only when asked", async () => {
    answer = () => plainAnswer("  say \u201Chi\u201D \n");
    expect(await runCompletion("say hi", config())).toEqual({ success: true, output: 'say "hi"' });
    const { cleanPunctuation: _on, ...withoutCleaner } = config();
    expect(await runCompletion("say hi", withoutCleaner)).toEqual({
      success: true,
      output: "say \u201Chi\u201D",
    });
  });

  it("streams pieces to the caller uncleaned and answers the cleaned whole, white space kept", async () => {
    answer = (request) => {
      const body = pushBody(request.init.signal);
      body.write(": keep-alive\n\n" + `data: {"choices":[{"delta":{"role":"assistant"}}]}\n\n`);
      body.write(event(" \u201CHal"));
      body.write(event("lo\u201D "));
      body.write("data: [DONE]\n\n");
      return new Response(body.body);
    };
    const chunks: [string, string][] = [];
    const result = await runCompletion("hi", config(), "translate", { onChunk: (d, all) => chunks.push([d, all]) });
    expect(chunks).toEqual([
      [" \u201CHal", " \u201CHal"],
      ["lo\u201D ", " \u201CHallo\u201D "],
    ]);
    expect(result).toEqual({ success: true, output: ' "Hallo" ' });
    expect(seen.map((r) => r.stream)).toEqual([true]);
    expect(JSON.parse(seen[0]?.init.body ?? "").stream).toBe(true);
  });

  // Each of these streams falls back to exactly one plain request.
  it.each<[string, (request: SeenRequest) => Response]>([
    ["an error status", () => new Response("no", { status: 400 })],
    ["a provider ignoring stream", () => plainAnswer("Hello")],
    ["pieces of white space only", () => new Response(event(" ") + event("\n") + "data: [DONE]\n\n")],
    ["content only on an unfinished last line", () => new Response(`data: ${JSON.stringify({ choices: [{ delta: { content: "x" } }] })}`)],
    [
      "an error event after the first piece",
      () =>
        new Response(
          event("Hel") +
            `data: ${JSON.stringify({ error: { message: "backend went away", type: "server_error" } })}\n\n` +
            "data: [DONE]\n\n",
        ),
    ],
    [
      "an error line after the first piece",
      () => new Response(event("Hel") + 'error: {"code":500,"message":"the slot was released","type":"server_error"}\n\n'),
    ],
    [
      "a stream that breaks after a piece",
      () => {
        let pulls = 0;
        return new Response(
          new ReadableStream<Uint8Array>({
            pull(c) {
              if (pulls++ === 0) c.enqueue(encoder.encode(event("Hel")));
              else c.error(new TypeError("connection reset"));
            },
          }),
        );
      },
    ],
  ])("falls back after %s", async (_what, streamAnswer) => {
    answer = (request) => (request.stream ? streamAnswer(request) : plainAnswer("Plain"));
    const onChunk = vi.fn();
    const result = await runCompletion("x", config(), "translate", { onChunk });
    expect(result).toEqual({ success: true, output: "Plain" });
    expect(seen.map((r) => r.stream)).toEqual([true, false]);
  });

  it("fails a stream the model stopped at its output limit, without asking again", async () => {
    const last = JSON.stringify({ choices: [{ delta: { content: " zwei" }, finish_reason: "length" }] });
    answer = (request) =>
      request.stream ? new Response(event("Eins") + `data: ${last}\n\n` + "data: [DONE]\n\n") : plainAnswer("Plain");
    const onChunk = vi.fn();
    const result = await runCompletion("x", config(), "translate", { onChunk });
    expect(result).toEqual({ success: false, output: "", error: CutShortError });
    expect(onChunk).toHaveBeenLastCalledWith(" zwei", "Eins zwei");
    expect(seen.map((r) => r.stream)).toEqual([true]);
  });

  it("gives up streaming when no content comes within 3 s, and asks once without stream", async () => {
    vi.useFakeTimers();
    answer = (request) => {
      if (!request.stream) return plainAnswer("Plain");
      const body = pushBody(request.init.signal);
      setTimeout(() => body.write(event("late")), 3500);
      return new Response(body.body);
    };
    const onChunk = vi.fn();
    const running = runCompletion("x", config(), "translate", { onChunk });
    await vi.advanceTimersByTimeAsync(FirstTokenLimitMs - 1);
    expect(seen).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await running).toEqual({ success: true, output: "Plain" });
    expect(seen.map((r) => r.stream)).toEqual([true, false]);
    expect(onChunk).not.toHaveBeenCalled();
  });

  it("does not limit a stream once its first piece is in", async () => {
    vi.useFakeTimers();
    answer = (request) => {
      const body = pushBody(request.init.signal);
      setTimeout(() => body.write(event("a")), 100);
      setTimeout(() => (body.write(event("b")), body.end()), 10_000);
      return new Response(body.body);
    };
    const running = runCompletion("x", config({ cleanPunctuation: false }), "translate", {});
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await running).toEqual({ success: true, output: "ab" });
    expect(seen).toHaveLength(1);
  });

  it("answers Cancelled when the caller aborts the stream or before it starts", async () => {
    const before = new AbortController();
    before.abort();
    expect(await runCompletion("x", config(), "translate", { signal: before.signal })).toEqual({
      success: false,
      output: "",
      error: "Cancelled.",
      aborted: true,
    });
    expect(seen).toHaveLength(0);

    const during = new AbortController();
    answer = (request) => {
      const body = pushBody(request.init.signal);
      body.write(event("Hel"));
      return new Response(body.body);
    };
    const running = runCompletion("x", config(), "translate", {
      signal: during.signal,
      onChunk: () => during.abort(),
    });
    expect(await running).toMatchObject({ error: "Cancelled.", aborted: true });
    expect(seen).toHaveLength(1);
  });

  it("bounds the plain request and lets the caller abort it", async () => {
    vi.useFakeTimers();
    answer = () => new Promise<Response>(() => {}); // a provider that never answers
    const running = runCompletion("x", config());
    await vi.advanceTimersByTimeAsync(PlainRequestLimitMs);
    expect(await running).toEqual({
      success: false,
      output: "",
      error: "LLM Request failed: the provider did not answer within 120 seconds.",
    });

    const caller = new AbortController();
    const streaming = runCompletion("x", config({ streamingEnabled: false }), "translate", { signal: caller.signal });
    await vi.advanceTimersByTimeAsync(10);
    caller.abort();
    expect(await streaming).toMatchObject({ error: "Cancelled.", aborted: true });
  });
  it("gives up an answer far larger than any real one, rather than filling the page's memory", async () => {
    // 64 MiB of blanks: a server that would go on sending, cut short so that the test ends.
    let cancelled = false;
    let sent = 0;
    answer = () =>
      new Response(
        new ReadableStream<Uint8Array>({
          pull: (c) => (sent++ < 64 ? c.enqueue(new Uint8Array(1024 * 1024).fill(0x20)) : c.close()),
          cancel: () => void (cancelled = true),
        }),
      );
    expect(await runCompletion("x", config())).toEqual({
      success: false,
      output: "",
      error: "LLM Request failed: the answer is larger than 16 MiB",
    });
    expect(cancelled).toBe(true);
  });

  it("keeps the key out of a refusal that quotes it, also where the cut falls inside it", async () => {
    const key = "gsk_live_0123456789abcdef";
    const cases = [
      `{"error":{"message":"Incorrect API key provided: ${key}."}}`,
      "x".repeat(190) + key, // the first 200 characters end inside the key
    ];
    for (const body of cases) {
      answer = () => new Response(body, { status: 401 });
      for (const stream of [undefined, { onChunk: () => undefined }]) {
        const result = await runCompletion("x", config({ apiKey: ` ${key} ` }), "translate", stream);
        expect(result.success).toBe(false);
        expect(result.error).toMatch(/^Provider HTTP 401: /);
        expect(result.error).not.toContain(key.slice(0, 10));
      }
    }
  });
});

describe("readSseStream", () => {
  it("decodes characters split between pieces and ignores a failing onChunk", async () => {
    const bytes = encoder.encode(event("h\u00E9llo"));
    const split = bytes.indexOf(0xc3) + 1;
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(bytes.subarray(0, split));
        c.enqueue(bytes.subarray(split));
        c.enqueue(encoder.encode("data: {not json}\r\n" + event("!")));
        c.close();
      },
    });
    const text = await readSseStream(body, { onChunk: () => { throw new Error("display failed"); } }, () => {});
    expect(text).toBe("h\u00E9llo!");
  });
});

describe("readSseStream against the dialects servers write", () => {
  const delta = (content: string) => JSON.stringify({ choices: [{ index: 0, delta: { content } }] });
  const tail = `data: ${JSON.stringify({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] })}\n\n` +
    `data: ${JSON.stringify({ choices: [], usage: { total_tokens: 12 } })}\n\n`;
  const pieces = (text: string, size: number) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));
  // Each body is written in the pieces given; the last flag keeps the body open after them.
  it.each<[string, string[], boolean]>([
    ["no blank after data:, CRLF line ends", [`data:${delta("Hal")}\r\n\r\ndata:${delta("lo")}\r\n\r\n${tail}data:[DONE]\r\n\r\n`], false],
    ["comments and event lines", [`: keep-alive\n\nevent: message\ndata: ${delta("Hal")}\n\n: ping\n\nevent: message\ndata: ${delta("lo")}\n\n${tail}`], false],
    ["one event over many tiny pieces", pieces(`data: ${delta("Hallo")}\n\n${tail}data: [DONE]\n\n`, 3), false],
    ["[DONE] on a connection that stays open", [`data: ${delta("Hallo")}\n\n${tail}data: [DONE]\n\n`], true],
  ])("reads %s", async (_what, written, staysOpen) => {
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        for (const piece of written) c.enqueue(encoder.encode(piece));
        if (!staysOpen) c.close();
      },
    });
    expect(await readSseStream(body, {}, () => {})).toBe("Hallo");
  });
});

describe("resolveProviderConfig", () => {
  it("clears an active preset that no longer exists and uses the plain custom slot", async () => {
    saveSettings({ activeProvider: "custom", activeCustomPresetId: "cp_gone", customBaseUrls: { custom: "http://h/v1" } });
    const resolved = await resolveProviderConfig();
    expect(resolved).toMatchObject({ provider: "custom", model: "llama3", customBaseUrl: "http://h/v1", cleanPunctuation: true });
    expect(readRawSettings()["activeCustomPresetId"]).toBeNull();
  });

  it("takes a preset's model, key and base unless the custom slot has its own", async () => {
    saveSettings({
      activeProvider: "custom",
      activeCustomPresetId: "cp_1",
      models: { custom: " " },
      customBaseUrls: { custom: "" },
      savedCustomProviders: [{ id: "cp_1", name: "P", baseUrl: "http://p/v1", apiKey: "pk", model: " pm " }],
    });
    expect(await resolveProviderConfig()).toMatchObject({ model: "pm", apiKey: "pk", customBaseUrl: "http://p/v1" });
    saveSettings({ models: { custom: "slot-model" } });
    expect((await resolveProviderConfig()).model).toBe("slot-model");
  });
});

// A damaged or hand-edited document must end a request with a text that says what to mend: the
// client threw a TypeError on these, which the runner could only log as its own exception.
describe("a stored provider or model the client cannot use", () => {
  it.each<[string, Record<string, unknown>, string]>([
    ["a provider of null", { activeProvider: null },
      "No provider chosen: the stored provider null is not one Kestro knows. Choose a provider on the Providers page."],
    ["a provider this version does not know", { activeProvider: "mistral", apiKeys: { groq: "gsk" } },
      'No provider chosen: the stored provider "mistral" is not one Kestro knows. Choose a provider on the Providers page.'],
    ["a model id that is a number", { activeProvider: "groq", apiKeys: { groq: "gsk" }, models: { groq: 5 } },
      "The model stored for 'GROQ' is not a model id (5). Choose a model on the Providers page."],
    ["a custom slot's model that is a record, over a preset",
      { activeProvider: "custom", activeCustomPresetId: "cp_1", models: { custom: { id: "m" } },
        savedCustomProviders: [{ id: "cp_1", name: "P", baseUrl: "http://p/v1", apiKey: "", model: "pm" }] },
      `The model stored for 'CUSTOM' is not a model id ({"id":"m"}). Choose a model on the Providers page.`],
  ])("%s answers an error result and sends nothing", async (_what, stored, error) => {
    localStorage.setItem("kestro_settings_v1", JSON.stringify(stored));
    const resolved = await resolveProviderConfig();
    for (const stream of [undefined, { onChunk: () => {} }]) {
      expect(await runCompletion("x", resolved, "translate", stream)).toEqual({ success: false, output: "", error });
    }
    expect(seen).toHaveLength(0);
  });

  it("reads a base URL that is not text as none", async () => {
    localStorage.setItem("kestro_settings_v1", JSON.stringify({ activeProvider: "custom", customBaseUrls: { custom: 7 } }));
    expect(await runCompletion("x", await resolveProviderConfig())).toMatchObject({ success: true, output: "Hello" });
    expect(seen[0]?.url).toBe("http://127.0.0.1:11434/v1/chat/completions");
  });
});
