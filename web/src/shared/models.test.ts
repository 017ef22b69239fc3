import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ModelListLimitMs, fetchModelList, isChatModel, modelIdsOf, probeModelLatency } from "./models";

let responses: Map<string, () => Response | Promise<Response>>;
let asked: string[];

beforeEach(() => {
  responses = new Map();
  asked = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: { signal?: AbortSignal }) => {
      asked.push(url);
      const respond = responses.get(url);
      if (!respond) return new Response("missing", { status: 404 });
      return new Promise<Response>((resolve, reject) => {
        init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        void Promise.resolve(respond()).then(resolve);
      });
    }),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("modelIdsOf", () => {
  it.each<[string, unknown, string[]]>([
    ["the OpenAI form", { data: [{ id: "a" }, { name: "b" }, { model: "c" }, {}] }, ["a", "b", "c"]],
    ["a local server's tag list", { models: [{ name: "llama3:8b" }, { id: "x", name: "y" }] }, ["llama3:8b", "y"]],
    ["a bare list of texts", ["a", { id: "b" }, { name: "c" }], ["a", "b", "c"]],
    ["ids listed twice, first place kept", { data: [{ id: "a" }, { id: "b" }, { id: "a" }] }, ["a", "b"]],
    ["an answer without a list", { object: "list" }, []],
    // One odd element costs only itself, never the rest of the list.
    ["elements that are no records", { data: [null, { id: "a" }, 5, [{ id: "x" }], true, { id: "b" }] }, ["a", "b"]],
    ["a tag list with a null", { models: [{ name: "m" }, null] }, ["m"]],
    ["a bare list with a null", [null, "a", 7], ["a"]],
  ])("reads %s", (_what, body, ids) => {
    expect(modelIdsOf(body)).toEqual(ids);
  });
});

describe("isChatModel", () => {
  it.each([
    ["whisper-large-v3-turbo", false],
    ["playai-TTS", false],
    ["meta-llama/Llama-Guard-4-12B", false],
    ["text-EMBEDDING-3", false],
    ["omni-moderation-latest", false],
    ["gpt-4o-transcribe", false],
    ["canopylabs/orpheus-v1", false],
    ["openai/gpt-oss-120b", true],
  ])("%s is a chat model: %s", (id, chat) => {
    expect(isChatModel(id)).toBe(chat);
  });
});

describe("fetchModelList", () => {
  it("tries a custom base's candidates in order and answers the first list", async () => {
    responses.set("http://h:1/api/tags", () => new Response(JSON.stringify({ models: [{ name: "m1" }] })));
    expect(await fetchModelList("custom", "", "http://h:1")).toEqual({ success: true, models: ["m1"] });
    expect(asked).toEqual(["http://h:1/models", "http://h:1/api/tags"]);
  });

  it("asks base/models twice for a custom base without /v1, tags in between", async () => {
    await fetchModelList("custom", "", "http://h:1/x");
    expect(asked).toEqual(["http://h:1/x/models", "http://h:1/x/api/tags", "http://h:1/x/models"]);
  });

  it("answers the default list and the last error when every candidate fails", async () => {
    responses.set("http://h:1/v1/models", () => new Response("no", { status: 401 }));
    responses.set("http://h:1/api/tags", () => new Response("no", { status: 403 }));
    expect(await fetchModelList("custom", "k", "http://h:1/v1")).toEqual({
      success: false,
      models: ["llama3", "mistral", "qwen2.5-coder", "local-model"],
      error: "HTTP 404 from http://h:1/models",
    });
  });

  it("answers the first candidate's list even when one of its elements is null", async () => {
    responses.set("http://h:1/v1/models", () => new Response(JSON.stringify({ data: [{ id: "m1" }, null, { id: "m2" }] })));
    expect(await fetchModelList("custom", "", "http://h:1/v1")).toEqual({ success: true, models: ["m1", "m2"] });
    expect(asked).toEqual(["http://h:1/v1/models"]);
  });

  it("answers the generic error when every candidate lists nothing", async () => {
    responses.set("https://api.groq.com/openai/v1/models", () => new Response(JSON.stringify({ data: [] })));
    const result = await fetchModelList("groq", "k");
    expect(result).toMatchObject({ success: false, error: "Failed to fetch model list from provider endpoints." });
    expect(result.models[0]).toBe("openai/gpt-oss-120b");
  });

  it("says what answered in place of a list: a sign-in page, with the key kept out", async () => {
    const key = "sk-portal-0123456789";
    for (const url of ["http://h:1/v1/models", "http://h:1/api/tags", "http://h:1/models"]) {
      responses.set(url, () => new Response(`<html><title>Hotel WiFi</title><p>Your key ${key}</p></html>`,
        { headers: { "Content-Type": "text/html" } }));
    }
    expect(await fetchModelList("custom", key, "http://h:1/v1")).toMatchObject({
      success: false,
      error: "the answer is not JSON (text/html): Hotel WiFi Your key ***",
    });
  });

  it("names a custom base typed without http:// as the fault, asking nothing", async () => {
    expect(await fetchModelList("custom", "", "localhost:1234/v1")).toMatchObject({
      success: false,
      error: "the address localhost:1234/models does not start with http:// or https://",
    });
    expect(asked).toEqual([]);
  });

  it("gives up on a candidate that never answers and goes on with the next", async () => {
    vi.useFakeTimers();
    const silent = () => new Promise<Response>(() => {}); // accepts the request, never answers
    responses.set("http://h:1/v1/models", silent);
    responses.set("http://h:1/api/tags", () => new Response(JSON.stringify({ models: [{ name: "m1" }] })));
    const listing = fetchModelList("custom", "", "http://h:1/v1");
    await vi.advanceTimersByTimeAsync(ModelListLimitMs);
    expect(await listing).toEqual({ success: true, models: ["m1"] });

    responses.set("https://api.groq.com/openai/v1/models", silent);
    const refused = fetchModelList("groq", "k");
    await vi.advanceTimersByTimeAsync(ModelListLimitMs);
    expect(await refused).toMatchObject({
      success: false,
      error: "https://api.groq.com/openai/v1/models did not answer within 30 seconds",
    });
  });
});

describe("probeModelLatency", () => {
  const url = "https://api.groq.com/openai/v1/chat/completions";

  it("answers whole milliseconds for a success, null for a refused key", async () => {
    responses.set(url, () => new Response(JSON.stringify({ choices: [] })));
    const ms = await probeModelLatency("groq", "k", "m");
    expect(Number.isInteger(ms)).toBe(true);
    responses.set(url, () => new Response("no", { status: 401 }));
    expect(await probeModelLatency("groq", "k", "m")).toBeNull();
  });

  it("answers null past the limit", async () => {
    vi.useFakeTimers();
    responses.set(url, () => new Promise<Response>(() => {})); // no answer at all
    const probing = probeModelLatency("groq", "k", "m");
    await vi.advanceTimersByTimeAsync(8000);
    expect(await probing).toBeNull();
  });
});
