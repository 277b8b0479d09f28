// Host tool: a library that scripts/dosbox-run.sh preloads into DOSBox to
// skip its start-up logo. DOSBox 0.74 shows the logo for 600 ms before it
// starts the machine, in a loop that polls SDL's clock and events without
// sleeping: 0.6 s of CPU time in every session, more than the sessions of
// most tests take for themselves. The loop ends early on a quit event.
//
// The logo is drawn into a 640x400 surface of 32 bits made just before the
// loop; the first poll for events after that surface is made returns one
// quit event, which the loop takes. Every other call goes to SDL as it is.
// DOSBox without that logo never sees the event.
#include <dlfcn.h>
#include <stdint.h>

// SDL 1.2's event is a union whose first byte is the event's type; a quit
// event (SDL_QUIT, type 12) carries nothing else, so only that byte is written.
typedef struct {
    uint8_t type;
} sdl_event;
enum { sdl_quit_event = 12, logo_width = 640, logo_height = 400, logo_depth = 32 };

static int logo_made;

void* SDL_CreateRGBSurface(uint32_t flags,
                           int width,
                           int height,
                           int depth,
                           uint32_t red,
                           uint32_t green,
                           uint32_t blue,
                           uint32_t alpha)
{
    typedef void* (*create_fn)(uint32_t, int, int, int, uint32_t, uint32_t, uint32_t, uint32_t);
    static create_fn create;
    if (!create)
        create = (create_fn)dlsym(RTLD_NEXT, "SDL_CreateRGBSurface");
    if (width == logo_width && height == logo_height && depth == logo_depth)
        logo_made = 1;
    return create(flags, width, height, depth, red, green, blue, alpha);
}

int SDL_PollEvent(sdl_event* event)
{
    typedef int (*poll_fn)(sdl_event*);
    static poll_fn poll;
    if (!poll)
        poll = (poll_fn)dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (logo_made == 1 && event) {
        logo_made = 2;  // once: the machine's own quit events pass untouched
        event->type = sdl_quit_event;
        return 1;
    }
    return poll(event);
}
