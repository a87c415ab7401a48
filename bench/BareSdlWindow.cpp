// A bare SDL2 window, the floor the game's window is measured against: "wait" sleeps in SDL_WaitEvent,
// "black" clears and presents a black frame at 60 Hz. Runs until closed (or killed).
// Usage: BareSdlWindow wait|black [WxH]
#include <SDL.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool black = argc > 1 && std::strcmp(argv[1], "black") == 0;
  int w = 1280, h = 720;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
  SDL_Window* win = SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (!r) return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
  for (bool run = true; run;) {
    SDL_Event e;
    if (!black) {
      if (SDL_WaitEvent(&e) && e.type == SDL_QUIT) run = false;
      continue;
    }
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) run = false;
    const Uint64 start = SDL_GetTicks64();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    const Uint64 spent = SDL_GetTicks64() - start;
    if (spent < 16) SDL_Delay(static_cast<Uint32>(16 - spent));  // vsync under Xvfb does not wait
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_Quit();
}
