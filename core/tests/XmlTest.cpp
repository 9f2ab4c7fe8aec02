#include <gtest/gtest.h>

#include "core/xml/SimploXML.h"

using namespace lumetra;

TEST(SimploXML, Smoke) {
  TSimploXML x;
  x.NewDocument("R");
  x.GetRoot()->AddChild("A")->Text = "1";
  EXPECT_EQ(x.SaveToString(), std::string(TSimploXML::kHeader) + "<R><A>1</A></R>");
}
