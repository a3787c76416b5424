// The page's program: the options the page took, start-up, the show.
#include "core/timeline.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "scenes/show.h"

int main() {
    using namespace vantor;
    if (!web_start_options()) return 1;
    if (run_start_up()) run_demo();
    web_show_end();
    return 0;
}
