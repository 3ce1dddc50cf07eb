// Sessions as links: a link's ?keys=SCRIPT (pcsim's key-script language,
// URL-encoded) is typed into the first run, at its recorded pace or, with
// &pace=now, at once; "Share" gives the link to the run so far, with the
// program and the screen it pops up over. The machine reads the script
// with pcsim's own parser and limits (web/page_session.cc).
'use strict';
window.QuillaLink = (function () {
  const byId = (id) => document.getElementById(id);

  // page: { machine(), program(), host(), say(text) } from page.js.
  function attach(page) {
    const query = new URLSearchParams(location.search);
    let pending = query.get('keys'); // for the first run only
    const atOnce = query.get('pace') === 'now';
    const shareButton = byId('share');
    const shareLink = byId('share-link');
    const state = { linkError: null, shared: null };

    // Before a run starts: the link's script goes to the machine, once.
    function beforeRun() {
      if (pending === null) return;
      const machine = page.machine();
      const script = pending;
      pending = null;
      const ok = machine.ccall('qa_link_script', 'number', ['string', 'number'],
                               [script, atOnce ? 1 : 0]);
      if (!ok) {
        state.linkError = machine.UTF8ToString(machine._qa_link_error());
        page.say(`The link was not replayed: ${state.linkError}.`);
      }
    }

    function linkToSession() {
      const machine = page.machine();
      if (!machine) return null;
      if (!machine._qa_session_complete()) return '';
      const keys = machine.UTF8ToString(machine._qa_session());
      const params = new URLSearchParams({ program: page.program(), host: page.host(), keys });
      return `${location.origin}${location.pathname}?${params}`;
    }

    if (shareButton) {
      shareButton.addEventListener('click', () => {
        const link = linkToSession();
        if (link === null) return;
        state.shared = link;
        shareLink.hidden = false;
        if (link === '') {
          shareLink.value = '';
          shareLink.placeholder = 'This session is longer than a link may hold.';
          return;
        }
        shareLink.value = link;
        shareLink.select();
        if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
      });
    }
    return { beforeRun, linkToSession, state };
  }

  return { attach };
})();
