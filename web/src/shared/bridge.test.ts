import { afterEach, describe, expect, it, vi } from "vitest";
import { emit, emitTo, invoke, isInShell, listen, windowLabel, type KestroBridge } from "./bridge";
import { callCommand } from "./store";

// A stand-in for the bridge the shell injects, recording what pages pass it.
interface FakeOptions {
  label?: string;
  invoke?: (cmd: string, args?: object) => Promise<unknown>;
}

function installFakeBridge(options: FakeOptions = {}) {
  const unlisten = vi.fn(() => Promise.resolve());
  const fake = {
    label: options.label ?? "main",
    invoke: vi.fn(options.invoke ?? (() => Promise.resolve<unknown>("answer"))),
    listen: vi.fn((_event: string, _handler: (payload: unknown) => void) =>
      Promise.resolve(unlisten),
    ),
    emit: vi.fn((_event: string, _payload?: unknown) => Promise.resolve()),
    emitTo: vi.fn((_label: string, _event: string, _payload?: unknown) => Promise.resolve()),
  } satisfies KestroBridge;
  vi.stubGlobal("window", { __KESTRO_BRIDGE__: fake });
  return { fake, unlisten };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("outside the shell", () => {
  // A plain browser page has a window but no bridge; unit tests and workers have no window.
  const contexts: Array<[string, () => void]> = [
    ["no window", () => {}],
    ["a window without the bridge", () => vi.stubGlobal("window", {})],
  ];

  it.each(contexts)("every call is a no-op answering null (%s)", async (_name, setUp) => {
    setUp();
    expect(isInShell()).toBe(false);
    expect(windowLabel()).toBeNull();
    await expect(invoke("app.name")).resolves.toBeNull();
    await expect(callCommand("app.name")).resolves.toBeNull();
    await expect(emit("ping", { n: 1 })).resolves.toBeUndefined();
    await expect(emitTo("overlay", "ping")).resolves.toBeUndefined();
    const handler = vi.fn();
    const stop = await listen("ping", handler);
    await expect(stop()).resolves.toBeUndefined();
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("inside the shell", () => {
  it("finds a bridge injected after the module was loaded", () => {
    expect(isInShell()).toBe(false);
    installFakeBridge({ label: "review" });
    expect(isInShell()).toBe(true);
    expect(windowLabel()).toBe("review");
  });

  it("forwards commands, passing arguments only when given", async () => {
    const { fake } = installFakeBridge();
    await expect(invoke("app.name")).resolves.toBe("answer");
    await invoke("config.set", { key: "k", value: 1 });
    expect(fake.invoke.mock.calls).toEqual([["app.name"], ["config.set", { key: "k", value: 1 }]]);
  });

  it("forwards events and hands back the shell's unlisten", async () => {
    const { fake, unlisten } = installFakeBridge();
    const handler = vi.fn();
    const stop = await listen("status.changed", handler);
    await stop();
    expect(unlisten).toHaveBeenCalledOnce();
    expect(fake.listen.mock.calls[0]?.[1]).toBe(handler);

    await emit("ready");
    await emitTo("overlay", "show", { level: 2 });
    expect(fake.emit.mock.calls).toEqual([["ready"]]);
    expect(fake.emitTo.mock.calls).toEqual([["overlay", "show", { level: 2 }]]);
  });

  it("lets a failing command reject with the shell's error text", async () => {
    installFakeBridge({ invoke: () => Promise.reject("unknown command: nope") });
    await expect(invoke("nope")).rejects.toBe("unknown command: nope");
  });
});

describe("callCommand", () => {
  it("answers null for a failing command and reports the failure", async () => {
    installFakeBridge({ invoke: () => Promise.reject("permission denied") });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(callCommand("files.delete", { path: "/" })).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith("command files.delete failed: permission denied");
  });

  it("answers the command's value when it succeeds", async () => {
    const { fake } = installFakeBridge({ invoke: () => Promise.resolve("0.3.1") });
    await expect(callCommand<string>("app.version")).resolves.toBe("0.3.1");
    expect(fake.invoke).toHaveBeenCalledWith("app.version");
  });
});
