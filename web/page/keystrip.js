// The on-screen keys: a strip of the keys the programs need, and a text
// field that raises the system keyboard. Shown on a coarse pointer (a touch
// screen) and, by the toggle, anywhere. Every key goes to the PC as the
// browser's key of the same name would (window.quilla.press), through the
// same BIOS key words as the keyboard.
'use strict';
(function () {
  const quilla = window.quilla;
  const part = document.getElementById('keys');
  const strip = document.getElementById('keystrip');
  const toggle = document.getElementById('keys-toggle');
  const typing = document.getElementById('typing');

  // The keys in two groups, each laid out row by row as the page shows it
  // (so the focus goes as the eye does): the calculator's keypad, five keys
  // a row, and the other keys, three a row. Each key is [label,
  // KeyboardEvent.key (or 'Ctrl-Break'), accessible name, wide].
  const digit = (c) => [c, c, c];
  const GROUPS = [
    ['Calculator keys', 'calc', [
      digit('7'), digit('8'), digit('9'), ['÷', '/', 'Divided by'], ['C', 'C', 'C, clear'],
      digit('4'), digit('5'), digit('6'), ['×', '*', 'Times'], ['D', 'D', 'D, decimal places'],
      digit('1'), digit('2'), digit('3'), ['−', '-', 'Minus'], ['M', 'M', 'M, memory'],
      digit('0'), ['.', '.', 'Decimal point'], ['=', '=', 'Equals'], ['+', '+', 'Plus'],
      ['R', 'R', 'R, recall']]],
    ['Other keys', 'other', [
      ['Esc', 'Escape', 'Escape'], ['↑', 'ArrowUp', 'Up arrow'], ['F5', 'F5', 'F5'],
      ['←', 'ArrowLeft', 'Left arrow'], ['↓', 'ArrowDown', 'Down arrow'],
      ['→', 'ArrowRight', 'Right arrow'], ['Enter', 'Enter', 'Enter', true],
      ['Ctrl-Break', 'Ctrl-Break', 'Control Break', true]]],
  ];

  for (const [groupName, kind, keys] of GROUPS) {
    const group = document.createElement('div');
    group.className = kind;
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', groupName);
    for (const [label, key, name, wide] of keys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.key = key;
      if (name !== label) button.setAttribute('aria-label', name);
      if (wide) button.className = 'wide';
      group.appendChild(button);
    }
    strip.appendChild(group);
  }
  strip.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    if (button.dataset.key === 'Ctrl-Break') {
      quilla.ctrlBreak();
    } else {
      quilla.press(button.dataset.key);
    }
  });

  // The strip shows by itself on a touch screen; the toggle shows or hides
  // it anywhere.
  const coarse = window.matchMedia('(pointer: coarse)');
  let chosen = null;
  function show() {
    const shown = chosen === null ? coarse.matches : chosen;
    part.hidden = !shown;
    toggle.setAttribute('aria-pressed', String(shown));
  }
  toggle.addEventListener('click', () => {
    chosen = part.hidden;
    show();
  });
  coarse.addEventListener('change', show);
  show();

  // The text field: named keys go as they are; characters as they are
  // typed, also from a soft keyboard that names no key (it sends input
  // events instead). The field itself stays empty.
  typing.addEventListener('keydown', (event) => {
    if (event.key === 'Unidentified' || event.key === 'Process' || event.isComposing) return;
    if (event.key === 'Tab') return; // leaves the field
    if (quilla.press(event.key, quilla.modifierBits(event))) event.preventDefault();
  });
  typing.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'insertCompositionText') return; // taken when it ends
    event.preventDefault();
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      quilla.press('Enter');
    } else if (event.inputType === 'deleteContentBackward') {
      quilla.press('Backspace');
    } else if (event.data) {
      for (const c of event.data) quilla.press(c);
    }
  });
  // What a keyboard's composition leaves in the field goes as it ends.
  function takeField() {
    for (const c of typing.value) quilla.press(c);
    typing.value = '';
  }
  typing.addEventListener('compositionend', takeField);
  typing.addEventListener('input', (event) => {
    if (!event.isComposing) takeField();
  });
})();
