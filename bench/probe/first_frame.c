/* Loaded with LD_PRELOAD into a program under measurement: records the
 * monotonic time at which its first buffer swap has returned, that is when
 * its first frame is on screen, into the file named by QZ_FIRST_FRAME_FILE.
 * The same probe goes into every program a benchmark compares. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int done;

static void record(void)
{
    if (done)
        return;
    done = 1;
    const char *path = getenv("QZ_FIRST_FRAME_FILE");
    if (!path)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    FILE *f = fopen(path, "w");
    if (!f)
        return;
    fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    fclose(f);
}

void glXSwapBuffers(void *dpy, unsigned long drawable)
{
    static void (*real)(void *, unsigned long);
    if (!real)
        real = (void (*)(void *, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(dpy, drawable);
    record();
}

unsigned int eglSwapBuffers(void *dpy, void *surface)
{
    static unsigned int (*real)(void *, void *);
    if (!real)
        real = (unsigned int (*)(void *, void *))dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int ok = real(dpy, surface);
    record();
    return ok;
}
