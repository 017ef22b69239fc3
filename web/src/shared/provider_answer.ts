// Reading what a provider (or whatever stands on the way to it) answered. A body is read only up
// to a size no real answer comes near: a server that keeps sending filled the web process that
// all three pages share until the request's time ran out. A body that should be JSON and is not
// (a hotel network's sign-in page, a proxy's own page) is named for what it is; the page's own
// JSON reader says only "The string did not match the expected pattern." And an HTML page is
// shown as its text, not its markup.

// Model lists of services with hundreds of models are a few MiB; a completion far less.
export const MaxAnswerBytes = 16 * 1024 * 1024;
// An error text shows only its start: this much of the body is read for it.
export const ErrorStartBytes = 64 * 1024;

async function readUpTo(response: Response, limit: number): Promise<{ bytes: Uint8Array; whole: boolean }> {
  if (!response.body) return { bytes: new Uint8Array(0), whole: true };
  const reader = response.body.getReader();
  const pieces: Uint8Array[] = [];
  let size = 0;
  let whole = true;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      pieces.push(value);
      size += value.byteLength;
      if (size > limit) {
        whole = false;
        void reader.cancel().catch(() => undefined);
        break;
      }
    }
  } finally {
    reader.releaseLock();
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.byteLength;
  }
  return { bytes: bytes.subarray(0, Math.min(size, limit)), whole };
}

function sizeText(bytes: number): string {
  return bytes % (1024 * 1024) === 0 ? `${bytes / (1024 * 1024)} MiB` : `${bytes} bytes`;
}

// The whole body as text; throws when it is larger than the limit, and stops receiving it.
export async function answerText(response: Response, limit = MaxAnswerBytes): Promise<string> {
  const { bytes, whole } = await readUpTo(response, limit);
  if (!whole) throw new Error(`the answer is larger than ${sizeText(limit)}`);
  return new TextDecoder().decode(bytes);
}

// The start of the body as text, for an error message; the rest is not received.
export async function answerStart(response: Response, limit = ErrorStartBytes): Promise<string> {
  const { bytes } = await readUpTo(response, limit);
  return new TextDecoder().decode(bytes);
}

// The body as JSON; throws with what came instead when it is not.
export async function answerJson(response: Response, limit = MaxAnswerBytes): Promise<unknown> {
  const text = await answerText(response, limit);
  try {
    return JSON.parse(text) as unknown;
  } catch {
    const type = response.headers.get("Content-Type");
    const shown = readableText(text, type).slice(0, 100);
    throw new Error(
      `the answer is not JSON (${type || "no content type"})${shown.trim() === "" ? "" : `: ${shown}`}`,
    );
  }
}

const Entities: Readonly<Record<string, string>> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: " ",
};

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]{1,6}|#[0-9]{1,7}|[a-z]{2,6});/gi, (entity, name: string) => {
    const lower = name.toLowerCase();
    if (lower.startsWith("#")) {
      const code = lower.startsWith("#x") ? parseInt(lower.slice(2), 16) : parseInt(lower.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : entity;
    }
    return Entities[lower] ?? entity;
  });
}

// [opening, closing] of what a reader never sees.
const HiddenParts: readonly (readonly [string, string])[] = [
  ["<script", "</script"],
  ["<style", "</style"],
  ["<!--", "-->"],
];

// Drops scripts, styles and comments. Each search goes forward only, so a page full of openings
// costs no more than a few passes over it.
function withoutHiddenParts(html: string): string {
  const lower = html.replace(/[A-Z]/g, (c) => c.toLowerCase()); // the same length, unlike toLowerCase()
  const next = HiddenParts.map(([opening]) => lower.indexOf(opening));
  let out = "";
  let at = 0;
  for (;;) {
    for (let i = 0; i < HiddenParts.length; i++) {
      if (next[i]! >= 0 && next[i]! < at) next[i] = lower.indexOf(HiddenParts[i]![0], at);
    }
    let part = -1;
    for (let i = 0; i < HiddenParts.length; i++) {
      if (next[i]! >= 0 && (part < 0 || next[i]! < next[part]!)) part = i;
    }
    if (part < 0) return out + html.slice(at);
    const start = next[part]!;
    const [opening, closing] = HiddenParts[part]!;
    out += html.slice(at, start) + " ";
    const end = lower.indexOf(closing, start + opening.length);
    if (end < 0) return out;
    // A closing tag ends at its ">" ("</script >"); a comment's closing is whole.
    const tagEnd = closing.startsWith("</") ? lower.indexOf(">", end) : -1;
    at = tagEnd >= 0 ? tagEnd + 1 : end + closing.length;
  }
}

// The text of an HTML page, its markup gone and its white space run together; any other text
// as it is. Only the start of a long page is looked at: an error message shows less.
export function readableText(body: string, contentType?: string | null): string {
  const start = body.trimStart();
  const looksLikeHtml = /^(<!doctype\s+html|<html|<head|<body|<title|<!--)/i.test(start);
  if (!start.startsWith("<") || !(looksLikeHtml || /html/i.test(contentType ?? ""))) return body;
  const markup = withoutHiddenParts(start.slice(0, ErrorStartBytes));
  return decodeEntities(markup.replace(/<[^>]*>?/g, " ")).replace(/\s+/g, " ").trim();
}
