// bedtime in the browser: the web backend runs the loop on the page's animation frames.
#include "platform/backend/web/WebApp.h"

int main(int argc, char** argv) { return bt::RunWebApp(argc, argv); }
