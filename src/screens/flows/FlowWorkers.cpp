/*
 * Returns one process-wide thread pool, a function-local static created on the first call.
 */
#include "screens/flows/FlowWorkers.h"

#include <QThreadPool>

namespace selvarin::screens {

QThreadPool& flowWorkers() {
    static QThreadPool pool;
    return pool;
}

} // namespace selvarin::screens
