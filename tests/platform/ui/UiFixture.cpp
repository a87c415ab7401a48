/*
 * Registers the UI test components by type name, so data files can create them and buttons can
 * send Clicked.
 */
#include "platform/ui/UiFixture.h"

namespace bt::test {

BT_REGISTER_COMPONENT(UiTestInvertImage);
void UiTestInvertImage::Describe(Schema<UiTestInvertImage>& s) { UiImage::DescribeImage(s); }
BT_REGISTER_COMPONENT(UiTestClicks);
void UiTestClicks::Describe(Schema<UiTestClicks>& s) { s.Message("Clicked", &UiTestClicks::Clicked); }

}  // namespace bt::test
