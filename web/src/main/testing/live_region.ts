// What a screen reader hears from a live region in WebKitGTK: the text of blocks added inside it.
// Read through AT-SPI, the engine reports an added block element or text node
// (object:children-changed:add) but sends no event at all for an added span or for a text node
// whose content changes in place, so such changes are never announced.
export function hearLiveRegion(region: Element): { heard: string[]; stop: () => void } {
  const heard: string[] = [];
  const hear = (records: MutationRecord[]) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node instanceof HTMLElement && node.tagName === "SPAN") continue;
        const text = (node.textContent ?? "").replace(/\s+/g, " ").trim();
        if (text) heard.push(text);
      }
    }
  };
  const observer = new MutationObserver(hear);
  observer.observe(region, { childList: true, subtree: true });
  return {
    heard,
    stop: () => {
      hear(observer.takeRecords());
      observer.disconnect();
    },
  };
}
