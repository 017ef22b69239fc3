// Reads an OpenAI-style server-sent event stream of chat-completion pieces.

export interface StreamOptions {
  signal?: AbortSignal;
  // Called once per content piece, with the piece and the whole text received so far.
  onChunk?: (delta: string, textSoFar: string) => void;
}

function contentOf(data: string): string | null {
  try {
    const event: unknown = JSON.parse(data);
    const content = (event as { choices?: { delta?: { content?: unknown } }[] })?.choices?.[0]?.delta
      ?.content;
    return typeof content === "string" && content !== "" ? content : null;
  } catch {
    return null;
  }
}

// Answers the text received when the body ends or "[DONE]" arrives. onPiece runs before each
// piece is added (the streaming attempt uses it to stop its first-token timer). An unfinished last
// line without a line feed is not read.
export async function readSseStream(
  body: ReadableStream<Uint8Array>,
  options: StreamOptions,
  onPiece: () => void,
): Promise<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  let text = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return text;
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split("\n");
      buffer = lines.pop() ?? "";
      for (const raw of lines) {
        const line = raw.trim();
        if (!line.startsWith("data:")) continue;
        const data = line.slice("data:".length).trim();
        if (data === "[DONE]") {
          void reader.cancel().catch(() => undefined);
          return text;
        }
        const piece = contentOf(data);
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
