// Linked into the test and example programs of the sanitizer builds only.
//
// SDL loads the system's graphics drivers (EGL, GLX, Mesa's DRI and gallium
// modules, LLVM for the software rasteriser) and D-Bus with dlopen when a window
// or a renderer comes up. They keep memory of their own for the life of the
// process, and SDL unloads them again, so LeakSanitizer reports that memory as
// leaked from an "<unknown module>" it can neither name nor suppress. Mesa's
// software rasteriser also runs threads of its own, whose shutdown the thread
// sanitizer reports as races inside the driver.
//
// Two things keep the reports about the kit's own code:
// - no module is ever unmapped: memory a driver still points to stays reachable,
//   and every frame keeps its library name;
// - what those libraries really drop or race on is suppressed by library name;
//   none of them is ours. A report whose stack passes only through the kit, SDL
//   and the C library is never covered.

extern "C" {

// Calls from SDL and from the driver loaders bind to this definition before the
// C library's, so modules stay mapped until exit. Nothing in these programs
// depends on a module really going away.
int dlclose(void*) { return 0; }

const char* __lsan_default_suppressions() {
  return
      // The vendor-neutral GL/EGL dispatch libraries.
      "leak:libEGL.so\n"
      "leak:libGLX.so\n"
      "leak:libGL.so\n"
      "leak:libGLdispatch.so\n"
      "leak:libOpenGL.so\n"
      // Mesa's EGL/GLX front ends, its shared dispatch table and drivers.
      "leak:libEGL_mesa.so\n"
      "leak:libGLX_mesa.so\n"
      "leak:libglapi.so\n"
      "leak:libgallium\n"
      "leak:_dri.so\n"
      "leak:libgbm.so\n"
      "leak:libdrm\n"
      "leak:libLLVM\n"
      // D-Bus, which SDL's desktop integration opens and never closes.
      "leak:libdbus-1.so\n"
      // The X client library, for the X11 video driver under a real X server.
      "leak:libX11.so\n";
}

const char* __tsan_default_suppressions() {
  return
      // Mesa's drivers and their rasteriser threads (llvmpipe).
      "race:_dri.so\n"
      "race:libgallium\n"
      "race:libLLVM\n"
      "race:libGLX_mesa.so\n"
      "race:libEGL_mesa.so\n"
      "race:libglapi.so\n";
}

}  // extern "C"
