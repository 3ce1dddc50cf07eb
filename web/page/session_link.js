// Sessions as links. A link's keys (a key script in pcsim's language) are
// typed into the first run, at their recorded pace or, with pace=now, at
// once. "Share" gives the link to the run so far: the program and the
// screen it pops up over in the query, the keys in the fragment
// (#keys=...), which no browser sends to a server, so that no limit of a
// server's applies, compressed (deflate-raw, base64url) so that a long
// session stays a few kilobytes. Older links, with the keys as they are in
// the query (?keys=SCRIPT), are read too. The machine reads the script with
// pcsim's own parser and limits (web/page_session.cc).
'use strict';
window.QuillaLink = (function () {
  const byId = (id) => document.getElementById(id);
  // pcsim's limit for a key script (sim::kMaxKeyScriptBytes): a compressed
  // link is unpacked no further than one byte past it, for the machine to
  // refuse with pcsim's message.
  const MAX_SCRIPT_BYTES = 8 * 1024 * 1024;
  // About what common chat and mail programs keep of a link.
  const LONG_LINK = 2000;

  function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }

  // All of a stream's bytes, or the first `limit` + 1 of them.
  async function readAll(stream, limit) {
    const reader = stream.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        break;
      }
    }
    const bytes = new Uint8Array(Math.min(size, limit + 1));
    let at = 0;
    for (const chunk of chunks) {
      const part = chunk.subarray(0, bytes.length - at);
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }
  const compressing = typeof CompressionStream === 'function';
  async function pack(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return toBase64Url(await readAll(stream, Infinity));
  }
  async function unpack(text) {
    if (typeof DecompressionStream !== 'function') {
      throw new Error('this browser cannot unpack them (it has no DecompressionStream)');
    }
    let bytes;
    try {
      bytes = fromBase64Url(text);
    } catch {
      throw new Error('they are not base64url');
    }
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    try {
      return await readAll(stream, MAX_SCRIPT_BYTES);
    } catch {
      throw new Error('they are not compressed keys (cut or damaged)');
    }
  }

  // page: { machine(), program(), host(), warn(text) } from page.js.
  function attach(page) {
    const query = new URLSearchParams(location.search);
    const fragment = new URLSearchParams(location.hash.slice(1));
    const atOnce = (fragment.get('pace') || query.get('pace')) === 'now';
    const shareButton = byId('share');
    const shareLink = byId('share-link');
    const shareNote = byId('share-note');
    const state = { linkError: null, shared: null };
    let pending = null; // the first run's script, as UTF-8 bytes
    let unreadable = null; // why the link's keys could not be read

    // A link that differs from this page's address only in its fragment
    // opens without a load: its keys are those of a new first run.
    window.addEventListener('hashchange', () => {
      if (new URLSearchParams(location.hash.slice(1)).has('keys')) location.reload();
    });

    // The link's keys, unpacked before the first run.
    const ready = (async () => {
      try {
        if (fragment.has('keys')) {
          pending = await unpack(fragment.get('keys'));
        } else if (query.has('keys')) {
          pending = new TextEncoder().encode(query.get('keys'));
        }
      } catch (error) {
        unreadable = `the link's keys could not be read: ${error.message}`;
      }
    })();

    // Before a run starts: the link's script goes to the machine, once.
    // Returns how many keys it will type.
    function beforeRun() {
      if (unreadable !== null) {
        state.linkError = unreadable;
        unreadable = null;
        page.warn(`The link was not replayed: ${state.linkError}.`);
        return 0;
      }
      if (pending === null) return 0;
      const machine = page.machine();
      const script = pending;
      pending = null;
      // On the heap, not the stack: a script may be megabytes.
      const at = machine._malloc(Math.max(script.length, 1));
      machine.HEAPU8.set(script, at);
      const typed = machine._qa_link_script(at, script.length, atOnce ? 1 : 0);
      machine._free(at);
      if (typed < 0) {
        state.linkError = machine.UTF8ToString(machine._qa_link_error());
        page.warn(`The link was not replayed: ${state.linkError}.`);
        return 0;
      }
      return typed;
    }

    // The link to the run so far; '' when the session is longer than a
    // script may hold, null before the machine is there.
    async function linkToSession() {
      const machine = page.machine();
      if (!machine) return null;
      if (!machine._qa_session_complete()) return '';
      const keys = machine.UTF8ToString(machine._qa_session());
      const params = new URLSearchParams({ program: page.program(), host: page.host() });
      const base = `${location.origin}${location.pathname}`;
      // (A browser without CompressionStream writes the older form.)
      if (!compressing) return `${base}?${new URLSearchParams({ ...Object.fromEntries(params), keys })}`;
      return `${base}?${params}#keys=${await pack(keys)}`;
    }

    function noteLength(link) {
      const length = link.length.toLocaleString('en');
      const long = link.length > LONG_LINK;
      shareNote.className = long ? 'long' : '';
      shareNote.textContent = long
        ? `The link is ${length} characters long: more than the about 2,000 that some chat and ` +
          'mail programs keep, so it may arrive cut there; a note or a file keeps it whole.'
        : `The link is ${length} characters long.`;
    }

    if (shareButton) {
      shareButton.addEventListener('click', async () => {
        const link = await linkToSession();
        if (link === null) return;
        state.shared = link;
        shareLink.hidden = false;
        if (link === '') {
          shareLink.value = '';
          shareLink.placeholder = 'This session is longer than a link may hold.';
          shareNote.className = 'long';
          shareNote.textContent = 'This session is longer than a link may hold.';
          return;
        }
        shareLink.value = link;
        noteLength(link);
        shareLink.select();
        if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
      });
    }
    return { beforeRun, linkToSession, state, ready, pack, unpack };
  }

  return { attach };
})();
