#pragma once

namespace bt {

// The game in the browser: the page's canvas, its events, Web Audio and the browser's storage around the engine.
// Started by main() once the page has put the store in place (see web/loader.js). Arguments are the command
// line's: the page passes "--headless" and a seed and a screen size for its test mode, in which the engine
// runs the fixed clock one frame per animation frame as the page's test driver asks, and writes the headless
// transcript to the console.
int RunWebApp(int argc, char** argv);

}  // namespace bt
