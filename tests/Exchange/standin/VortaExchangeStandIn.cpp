// A stand-in VortaExchange for the workstation's reader: a meter whose serial
// is "00004841" answers 21.5 °C, 45.25 % and 760 mm Hg; any other serial fails.
// The reader unloads the library after each reading, so the test steers it
// through the environment, which outlives that:
//   STANDIN_METER_ANSWER    "t h p", the three values answered (strtof: "nan", "-inf", "1e30")
//   STANDIN_METER_DELAY_MS  a wait before the answer
//   STANDIN_METER_LOCK      a file whose lock is taken first, as the meter's named lock is
//   STANDIN_METER_CALLS     a file to which each call appends its serial and a newline

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#define API extern "C" __attribute__((visibility("default")))

API uint8_t VORTA_USB_Read(const char *serial, char memType, uint32_t address, uint8_t *buffer, uint16_t count)
{
    if (const char *calls = std::getenv("STANDIN_METER_CALLS")) {
        if (FILE *f = std::fopen(calls, "a")) {
            std::fprintf(f, "%s\n", serial);
            std::fclose(f);
        }
    }
    int lock = -1;
    if (const char *path = std::getenv("STANDIN_METER_LOCK")) {
        lock = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0)
            flock(lock, LOCK_EX);
    }
    if (const char *delay = std::getenv("STANDIN_METER_DELAY_MS"))
        usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);

    uint8_t result = 0;
    if (std::strcmp(serial, "00004841") == 0 && memType == 'R' && address == 0 && count == 12) {
        float values[3] = {21.5f, 45.25f, 760.0f};
        if (const char *answer = std::getenv("STANDIN_METER_ANSWER")) {
            char *p = const_cast<char *>(answer);
            for (float &v : values)
                v = std::strtof(p, &p);
        }
        std::memcpy(buffer, values, sizeof values);
        result = 1;
    }
    if (lock >= 0)
        close(lock);
    return result;
}
