/* Plays a sine tone through DirectSound, so the rig's sound capture can be
 * checked end to end:  tone FREQUENCY_HZ MILLISECONDS */
#define COBJMACROS
#include <windows.h>
#include <dsound.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* Computes the whole tone into one DirectSound buffer, plays it once and blocks until it has
   sounded. Exits with 2 on bad arguments, 1 when a DirectSound step fails and 0 otherwise. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tone FREQUENCY_HZ MILLISECONDS\n");
        return 2;
    }
    double freq = atof(argv[1]);
    int ms = atoi(argv[2]);
    /* Non-numeric text parses as 0 and is rejected here too. */
    if (freq <= 0 || ms <= 0 || ms > 60000) return 2;
    HWND w = CreateWindowA("STATIC", "tone", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    LPDIRECTSOUND ds;
    if (FAILED(DirectSoundCreate(NULL, &ds, NULL)) || FAILED(IDirectSound_SetCooperativeLevel(ds, w, DSSCL_PRIORITY))) {
        fprintf(stderr, "tone: no DirectSound device\n");
        return 1;
    }
    WAVEFORMATEX fmt = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    /* One frame is two 16-bit samples, 4 bytes: 500 ms gives 22050 frames, 88200 bytes. */
    DWORD frames = (DWORD)(44100.0 * ms / 1000.0);
    /* Global focus keeps the buffer audible although the window is never shown or focused. */
    DSBUFFERDESC desc = {sizeof desc, DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, frames * 4, 0, &fmt, {0}};
    LPDIRECTSOUNDBUFFER buf;
    if (FAILED(IDirectSound_CreateSoundBuffer(ds, &desc, &buf, NULL))) {
        fprintf(stderr, "tone: no buffer\n");
        return 1;
    }
    void *p1, *p2;
    DWORD n1, n2;
    if (FAILED(IDirectSoundBuffer_Lock(buf, 0, frames * 4, &p1, &n1, &p2, &n2, 0))) return 1;
    short* s = (short*)p1;
    for (DWORD i = 0; i < n1 / 4; i++) {
        /* At 441 Hz one cycle spans 100 frames; the 12000 peak stays well inside a short. */
        short v = (short)(12000.0 * sin(2.0 * 3.14159265358979 * freq * i / 44100.0));
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    IDirectSoundBuffer_Unlock(buf, p1, n1, p2, n2);
    IDirectSoundBuffer_Play(buf, 0, 0, 0);
    /* Play returns at once, and releasing the buffer would cut the tone off. */
    Sleep(ms + 300);
    IDirectSoundBuffer_Release(buf);
    IDirectSound_Release(ds);
    return 0;
}
