#pragma once
// The upgrade group's three gauges ("Kasowanie", "Programowanie", "Testowanie") as progress bars
// for the upload engine. A position is repainted at once: the upload runs inside the button's
// handler and the window repaints only in the engine's own event processing.

#include <QProgressBar>

#include "prefs/upload.h"

namespace pelorin {

inline UploadGauges progressBarGauges(QProgressBar* erase, QProgressBar* program, QProgressBar* read) {
  const auto bar = [=](Gauge g) {
    switch (g) {
      case Gauge::Erase:
        return erase;
      case Gauge::Program:
        return program;
      case Gauge::Read:
        return read;
    }
    return erase;
  };
  UploadGauges gauges;
  gauges.scale = [bar](Gauge g, int max) {
    if (QProgressBar* b = bar(g)) b->setRange(0, max);
  };
  gauges.position = [bar](Gauge g, int position) {
    if (QProgressBar* b = bar(g)) {
      b->setValue(position);
      b->repaint();
    }
  };
  return gauges;
}

}  // namespace pelorin
