#pragma once
// The toolkit's application, which its fonts need: tests that draw text make
// it once, drawing off screen.

namespace support {

void NeedGuiApplication();

} // namespace support
