#pragma once
// Qt's painting splits large fills over the global thread pool, which starts up to a thread
// a core, each with an event dispatcher of its own: made at the first paints, they cost the
// start more than they save on windows of the reader's size. The program keeps two.

#include <QThreadPool>

namespace plat {

inline void LimitPaintHelperThreads() {
  constexpr int kPaintHelperThreads = 2;
  if (QThreadPool::globalInstance()->maxThreadCount() > kPaintHelperThreads)
    QThreadPool::globalInstance()->setMaxThreadCount(kPaintHelperThreads);
}

}  // namespace plat
