import { describe, expect, it } from "vitest";
import { latestTextSender } from "./latest_text_sender";

// A delivery that stays on its way until the test lets it arrive (or fail).
function slowDelivery() {
  const sent: string[] = [];
  const pending: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  const deliver = (text: string) =>
    new Promise<void>((resolve, reject) => {
      sent.push(text);
      pending.push({ resolve, reject });
    });
  const settle = async (fail = false) => {
    const next = pending.shift();
    if (fail) next?.reject(new Error("no such window"));
    else next?.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { sent, deliver, settle };
}

describe("the latest-text sender", () => {
  it("keeps one send on its way and sends only the newest text after it", async () => {
    const delivery = slowDelivery();
    const sender = latestTextSender(delivery.deliver);
    sender.send("G");
    sender.send("Go");
    sender.send("Goo");
    expect(delivery.sent).toEqual(["G"]);
    await delivery.settle();
    expect(delivery.sent).toEqual(["G", "Goo"]);
    await delivery.settle();
    sender.send("Good");
    expect(delivery.sent).toEqual(["G", "Goo", "Good"]);
  });

  it("goes on after a failed send", async () => {
    const delivery = slowDelivery();
    const sender = latestTextSender(delivery.deliver);
    sender.send("G");
    sender.send("Go");
    await delivery.settle(true);
    expect(delivery.sent).toEqual(["G", "Go"]);
  });

  it("sends a waiting text when closed, resolves once it is on the other side, then sends nothing more", async () => {
    const delivery = slowDelivery();
    const sender = latestTextSender(delivery.deliver);
    sender.send("G");
    sender.send("Go");
    let closed = false;
    const closing = sender.close().then(() => (closed = true));
    sender.send("Goo");
    await delivery.settle();
    expect(delivery.sent).toEqual(["G", "Go"]);
    expect(closed).toBe(false);
    await delivery.settle();
    await closing;
    sender.send("Good");
    expect(delivery.sent).toEqual(["G", "Go"]);
  });

  it("drops the waiting text once the stream's signal aborts, and sends nothing more", async () => {
    const delivery = slowDelivery();
    const stream = new AbortController();
    const sender = latestTextSender(delivery.deliver, stream.signal);
    sender.send("G");
    sender.send("Go");
    stream.abort();
    sender.send("Goo");
    await delivery.settle();
    await sender.close();
    expect(delivery.sent).toEqual(["G"]);
  });
});
