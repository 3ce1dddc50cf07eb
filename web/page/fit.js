// The PC's screen fitted to the space it has, from a 320-pixel-wide phone
// to a 4K window: as wide as the page and as high as the viewport below its
// top allow, keeping its proportions; a whole number of device pixels for
// each of the PC's pixels wherever that fits (at least one), otherwise the
// size that fits, drawn without smoothing (the canvas is pixelated).
'use strict';
(function () {
  const canvas = document.getElementById('screen');
  const box = canvas.parentElement;
  // Room kept below the screen so that its outline shows.
  const MARGIN = 6;

  // The scale (CSS pixels for each of the PC's) for the room given.
  function scaleFor(width, height, pixelRatio) {
    const fits = Math.min(width / canvas.width, height / canvas.height);
    const devicePixels = Math.floor(fits * pixelRatio);
    return devicePixels >= 1 ? devicePixels / pixelRatio : fits;
  }

  function fit() {
    const top = box.getBoundingClientRect().top + window.scrollY;
    const width = box.clientWidth - 2 * MARGIN;
    // The screen's top stays where it is; a screen that would be lower than
    // a third of the viewport is fitted to the width alone.
    const below = window.innerHeight - top - 2 * MARGIN;
    const height = below >= window.innerHeight / 3 ? below : Infinity;
    const scale = scaleFor(Math.max(width, 1), Math.max(height, 1), window.devicePixelRatio || 1);
    canvas.style.width = `${canvas.width * scale}px`;
    canvas.style.height = `${canvas.height * scale}px`;
    // Its corner on a whole device pixel: at a whole scale each of the PC's
    // pixels then covers whole device pixels, none drawn half in two.
    const ratio = window.devicePixelRatio || 1;
    // (A relative shift, which moves nothing around it.)
    canvas.style.marginLeft = `${MARGIN}px`;
    canvas.style.position = 'relative';
    canvas.style.left = '0px';
    canvas.style.top = '0px';
    const corner = canvas.getBoundingClientRect();
    const offset = (at) => (Math.ceil(at * ratio - 1e-6) - at * ratio) / ratio;
    canvas.style.left = `${offset(corner.left)}px`;
    canvas.style.top = `${offset(corner.top)}px`;
    canvas.dataset.scale = String(scale);
  }

  new ResizeObserver(fit).observe(box);
  window.addEventListener('resize', fit);
  // The controls above may wrap differently once fonts and the page settle.
  window.addEventListener('load', fit);
  fit();
  window.quilla.fitScreen = fit;
})();
