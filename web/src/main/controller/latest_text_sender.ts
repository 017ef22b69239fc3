// Sends a stream's "whole text so far" to the review window without letting the sends pile up. A
// long answer comes in thousands of small pieces, and every send carries all of the text: sent one
// per piece they would queue up behind each other and the popup spend minutes catching up. One send
// is on its way at a time; a text that comes meanwhile waits in place of the one before it (it
// holds all of that one). close() sends a text still waiting and resolves once nothing is on its
// way, so the stream's last text always arrives, and arrives before whatever the caller sends next.
// Once the stream's signal aborts, the text still waiting is dropped and nothing more is sent: sent
// after the abort, it would reach the review the user has closed, or the next one, as an old text.
export interface LatestTextSender {
  send(text: string): void;
  close(): Promise<void>;
}

export function latestTextSender(deliver: (text: string) => Promise<void>, signal?: AbortSignal): LatestTextSender {
  let onItsWay: Promise<void> | null = null;
  let waiting: string | null = null;
  let closed = signal?.aborted === true;
  signal?.addEventListener(
    "abort",
    () => {
      closed = true;
      waiting = null;
    },
    { once: true },
  );

  const start = (text: string) => {
    onItsWay = deliver(text)
      .catch(() => undefined)
      .then(() => {
        onItsWay = null;
        if (waiting === null) return;
        const next = waiting;
        waiting = null;
        start(next);
      });
  };

  return {
    send(text) {
      if (closed) return;
      if (onItsWay) {
        waiting = text;
        return;
      }
      start(text);
    },
    async close() {
      closed = true;
      while (onItsWay) await onItsWay;
    },
  };
}
