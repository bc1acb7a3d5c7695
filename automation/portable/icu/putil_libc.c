/* The C library's time zone variables as ICU's platform code reads them when
 * ICU is linked into this shared library from its static archive. That code
 * is compiled for programs: it reaches timezone and tzname directly rather
 * than through the global offset table, which a shared library cannot do for
 * data of another library. The build renames them in that one object to the
 * copies below, and its calls of tzset and localtime_r to the functions
 * below, which make the call and then take the C library's values again: the
 * copies hold what the C library holds whenever that code reads them (before
 * any call, the C library's own initial values). */
#include <time.h>

#define OSTREL_LOCAL __attribute__((visibility("hidden")))

OSTREL_LOCAL long ostrel_icu_timezone = 0;
OSTREL_LOCAL char* ostrel_icu_tzname[2] = {(char*)"GMT", (char*)"GMT"};

static void takeValues(void) {
  ostrel_icu_timezone = timezone;
  ostrel_icu_tzname[0] = tzname[0];
  ostrel_icu_tzname[1] = tzname[1];
}

OSTREL_LOCAL void ostrel_icu_tzset(void) {
  tzset();
  takeValues();
}

OSTREL_LOCAL struct tm* ostrel_icu_localtime_r(const time_t* time, struct tm* result) {
  struct tm* const converted = localtime_r(time, result);
  takeValues();
  return converted;
}
