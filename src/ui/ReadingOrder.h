#pragma once

class QWidget;

/// Tab order as the eye reads: top to bottom, and controls on one line (their heights overlap) left to
/// right, whatever order the controls were made in.
namespace ReadingOrder {

/// Sets the Tab order of the controls inside the container that Tab stops at. The container must be laid
/// out (shown) for their places to be known.
void apply(QWidget* container);

} // namespace ReadingOrder
