// The canvas keeps what was drawn in it after a frame is shown (WebGL's preserveDrawingBuffer), so
// the game draws again only what changed, as it does on a surface of its own (the web build's
// RenderSystem counts on it): a moving ball costs its own few pixels, not the whole screen.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  EGL.contextAttributes.preserveDrawingBuffer = true;
});
