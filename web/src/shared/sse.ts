// Reads an OpenAI-style server-sent event stream of chat-completion pieces.

export interface StreamOptions {
  signal?: AbortSignal;
  // Called once per content piece, with the piece and the whole text received so far.
  onChunk?: (delta: string, textSoFar: string) => void;
}

// The stream itself says it failed part way (an event with an "error" member, as gateways and
// model servers send when generation breaks off after the answer began, or an "error:" line, as
// some builds of a local model server write): what came so far is not the answer, and the stream
// counts as failed.
export class StreamFailed extends Error {}

// The stream ended with the model stopped at its output limit (finish_reason "length"): the text
// is only the start of the answer.
export class StreamCutShort extends Error {}

interface StreamEvent {
  error?: unknown;
  choices?: { delta?: { content?: unknown }; finish_reason?: unknown }[];
}

function eventOf(data: string): StreamEvent | null {
  try {
    const event: unknown = JSON.parse(data);
    return event !== null && typeof event === "object" ? event : null;
  } catch {
    return null;
  }
}

function contentOf(event: StreamEvent): string | null {
  const content = event.choices?.[0]?.delta?.content;
  return typeof content === "string" && content !== "" ? content : null;
}

function errorTextOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : JSON.stringify(error);
}

// Answers the text received when the body ends or "[DONE]" arrives. onPiece runs before each
// piece is added (the streaming attempt uses it to stop its first-token timer). An unfinished last
// line without a line feed is not read. Throws StreamFailed at an error event and StreamCutShort at
// the end of a stream the model stopped at its length limit.
export async function readSseStream(
  body: ReadableStream<Uint8Array>,
  options: StreamOptions,
  onPiece: () => void,
): Promise<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  let text = "";
  let cutShort = false;
  const whole = () => {
    if (cutShort) throw new StreamCutShort("the model stopped at its output limit");
    return text;
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return whole();
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split("\n");
      buffer = lines.pop() ?? "";
      for (const raw of lines) {
        const line = raw.trim();
        if (line.startsWith("error:")) {
          void reader.cancel().catch(() => undefined);
          throw new StreamFailed(line.slice("error:".length).trim());
        }
        if (!line.startsWith("data:")) continue;
        const data = line.slice("data:".length).trim();
        if (data === "[DONE]") {
          void reader.cancel().catch(() => undefined);
          return whole();
        }
        const event = eventOf(data);
        if (event === null) continue;
        if (event.error !== undefined && event.error !== null) {
          void reader.cancel().catch(() => undefined);
          throw new StreamFailed(errorTextOf(event.error));
        }
        if (event.choices?.[0]?.finish_reason === "length") cutShort = true;
        const piece = contentOf(event);
        if (piece === null) continue;
        onPiece();
        text += piece;
        try {
          options.onChunk?.(piece, text);
        } catch {
          // the caller's display failing does not stop the stream
        }
      }
    }
  } finally {
    reader.releaseLock();
  }
}
