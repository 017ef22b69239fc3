// The shell's HTTP client with the calling form of the page's own fetch. Requests leave through
// the back end (the pages' own network access is limited to their origin): the request is
// described and checked first, then sent; the answer is a real Response whose body streams piece
// by piece as the back end receives it. An abort signal cancels the request at any stage and
// closes its connection.

import { invoke } from "./bridge";

export interface ShellFetchInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
  signal?: AbortSignal | null;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

type BodyArgument =
  | null
  | { text: string }
  | { base64: string }
  | { form: ({ name: string; value: string } | { name: string; base64: string; filename: string; contentType?: string })[] };

// Responses to these statuses carry no body.
const NullBodyStatuses = new Set([204, 205, 304]);

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

// The shell rejects with its error text; fetch rejects with a TypeError.
function networkError(error: unknown): TypeError {
  return new TypeError(typeof error === "string" ? error : String((error as Error)?.message ?? error));
}

// The page's Headers refuses a value with a character beyond Latin-1 with a bare "Type error"
// here; a key pasted with a zero-width space or an ellipsis in it is the usual cause. The text
// names the header, never its value: that may be the key.
function requestHeadersOf(init: HeadersInit | undefined): Headers {
  try {
    return new Headers(init);
  } catch (error) {
    const pairs = init === undefined || init instanceof Headers ? [] : Array.isArray(init) ? init : Object.entries(init);
    const refused = pairs.find(([, value]) => /[\u0100-\uffff]/.test(String(value)));
    if (!refused) throw error;
    throw new TypeError(`the value of header ${refused[0]} holds characters that a request header cannot carry`);
  }
}

async function bodyArgument(body: BodyInit | null | undefined, headers: Headers): Promise<BodyArgument> {
  if (body === undefined || body === null) return null;
  if (typeof body === "string") {
    if (!headers.has("Content-Type")) headers.set("Content-Type", "text/plain;charset=UTF-8");
    return { text: body };
  }
  if (body instanceof URLSearchParams) {
    if (!headers.has("Content-Type")) {
      headers.set("Content-Type", "application/x-www-form-urlencoded;charset=UTF-8");
    }
    return { text: body.toString() };
  }
  if (typeof FormData !== "undefined" && body instanceof FormData) {
    // The back end writes the multipart type with its own boundary.
    headers.delete("Content-Type");
    const parts: Extract<BodyArgument, { form: unknown }>["form"] = [];
    for (const [name, value] of body.entries()) {
      if (typeof value === "string") {
        parts.push({ name, value });
      } else {
        parts.push({
          name,
          base64: bytesToBase64(new Uint8Array(await value.arrayBuffer())),
          filename: value.name || "blob",
          ...(value.type ? { contentType: value.type } : {}),
        });
      }
    }
    return { form: parts };
  }
  if (typeof Blob !== "undefined" && body instanceof Blob) {
    if (body.type && !headers.has("Content-Type")) headers.set("Content-Type", body.type);
    return { base64: bytesToBase64(new Uint8Array(await body.arrayBuffer())) };
  }
  if (body instanceof ArrayBuffer) return { base64: bytesToBase64(new Uint8Array(body)) };
  if (ArrayBuffer.isView(body)) {
    return { base64: bytesToBase64(new Uint8Array(body.buffer, body.byteOffset, body.byteLength)) };
  }
  throw new TypeError("this kind of request body cannot be sent through the shell");
}

// Settles with the promise, or rejects with the signal's reason as soon as it fires.
function unlessAborted<T>(promise: Promise<T>, signal: AbortSignal | null | undefined): Promise<T> {
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    if (signal.aborted) return reject(abortReason(signal));
    const onAbort = () => reject(abortReason(signal));
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

type BodyPiece = { data?: string; done?: boolean } | null;

// How many body reads wait in the back end at once (it takes no more): each takes the next piece
// as it arrives, so pieces that come one right after the other (a streamed answer's role, then its
// first words) reach the page without waiting for it to ask again.
const ReadsAhead = 2;

// Asks for the next piece of the body. A read nobody takes (the body was let go, or ended) is
// answered with an error the page does not need.
function readBody(rid: number): Promise<BodyPiece> {
  const read = invoke<BodyPiece>("http.fetch_read_body", { rid });
  read.catch(() => undefined);
  return read;
}

// reads: the reads on their way, oldest first; they went out with the send (see shellFetch), and
// each piece the stream takes sends the next.
function bodyStream(
  rid: number,
  signal: AbortSignal | null | undefined,
  reads: Promise<BodyPiece>[],
): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort: (() => void) | undefined;
  const stop = () => {
    finished = true;
    if (signal && onAbort) signal.removeEventListener("abort", onAbort);
  };
  return new ReadableStream<Uint8Array>(
    {
      start(controller) {
        if (!signal) return;
        onAbort = () => {
          if (finished) return;
          stop();
          void invoke("http.fetch_cancel", { rid }).catch(() => undefined);
          controller.error(abortReason(signal));
        };
        signal.addEventListener("abort", onAbort, { once: true });
      },
      async pull(controller) {
        let piece: BodyPiece;
        try {
          piece = await (reads.shift() ?? readBody(rid));
        } catch (error) {
          if (finished) return; // cancelled meanwhile: the stream already ended
          stop();
          controller.error(networkError(error));
          return;
        }
        if (finished) return;
        if (!piece || piece.done === true || typeof piece.data !== "string") {
          stop();
          controller.close();
          return;
        }
        reads.push(readBody(rid));
        controller.enqueue(base64ToBytes(piece.data));
      },
      cancel() {
        if (finished) return;
        stop();
        return invoke("http.fetch_cancel_body", { rid }).then(
          () => undefined,
          () => undefined,
        );
      },
    },
    // Take pieces while the caller is busy, so the reads keep waiting in the back end.
    { highWaterMark: 2 },
  );
}

export async function shellFetch(input: string | URL, init: ShellFetchInit = {}): Promise<Response> {
  const signal = init.signal;
  if (signal?.aborted) throw abortReason(signal);
  const headers = requestHeadersOf(init.headers);
  const body = await bodyArgument(init.body, headers);
  const url = String(input);

  let rid: number;
  try {
    rid = (await invoke<number>("http.fetch", {
      url,
      method: (init.method ?? "GET").toUpperCase(),
      headers: [...headers.entries()],
      body,
    })) as number;
  } catch (error) {
    throw networkError(error);
  }
  if (typeof rid !== "number") throw new TypeError("the shell's HTTP client is not available");

  const sending = invoke<ResponseHead>("http.fetch_send", { rid });
  // The body reads go out right behind the send and wait in the back end, so the first pieces come
  // to the page the moment they arrive. Sent only once the headers are here, the first would come
  // a whole round trip through this page later, and a streamed answer's first piece comes right
  // behind its headers.
  const reads = Array.from({ length: ReadsAhead }, () => readBody(rid));
  let head: ResponseHead;
  try {
    head = (await unlessAborted(sending, signal)) as ResponseHead;
  } catch (error) {
    if (signal?.aborted) {
      void invoke("http.fetch_cancel", { rid }).catch(() => undefined);
      throw abortReason(signal);
    }
    throw networkError(error);
  }

  const responseHeaders = new Headers();
  for (const [name, value] of head.headers) {
    try {
      responseHeaders.append(name, value);
    } catch {
      // a header the page's Headers refuses is left out
    }
  }
  if (head.status < 200 || head.status > 599 || NullBodyStatuses.has(head.status)) {
    // Nothing to read: the request is let go at once.
    void invoke("http.fetch_cancel_body", { rid }).catch(() => undefined);
    if (head.status < 200 || head.status > 599) {
      throw new TypeError(`the server answered with status ${head.status}`);
    }
  }
  const responseBody = NullBodyStatuses.has(head.status) ? null : bodyStream(rid, signal, reads);
  const response = new Response(responseBody, {
    status: head.status,
    statusText: head.statusText,
    headers: responseHeaders,
  });
  Object.defineProperty(response, "url", { value: head.url || url });
  return response;
}
