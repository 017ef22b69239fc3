// Sends a stream's "whole text so far" to the review window without letting the sends pile up. A
// long answer comes in thousands of small pieces, and every send carries all of the text: sent one
// per piece they queued up behind each other and the popup spent minutes catching up. Here one send
// is on its way at a time; a text that comes meanwhile waits in place of the one before it (it
// holds all of that one). stop() drops a text still waiting, so that nothing follows the stream's
// end or its cancellation.
export interface LatestTextSender {
  send(text: string): void;
  stop(): void;
}

export function latestTextSender(deliver: (text: string) => Promise<void>): LatestTextSender {
  let busy = false;
  let waiting: string | null = null;
  let stopped = false;

  const start = (text: string) => {
    busy = true;
    void deliver(text)
      .catch(() => undefined)
      .finally(() => {
        busy = false;
        if (stopped || waiting === null) return;
        const next = waiting;
        waiting = null;
        start(next);
      });
  };

  return {
    send(text) {
      if (stopped) return;
      if (busy) {
        waiting = text;
        return;
      }
      start(text);
    },
    stop() {
      stopped = true;
      waiting = null;
    },
  };
}
