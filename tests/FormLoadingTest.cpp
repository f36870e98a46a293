#include <gtest/gtest.h>

#include <QLabel>

#include "forms/Forms.h"

namespace {

// A form whose definition sets a label's caption before its font, as generated definitions do.
class TLabelForm : public TForm {
public:
    TStaticText* Label = nullptr;

protected:
    void LoadDefinition() override {
        Label = new TStaticText(this, this);
        Label->Caption = "Coordinate of intersect";
        Label->Font->Name = "Small Fonts";
        Label->Font->Height = -9;
    }
};

TEST(FormLoading, ALabelFitsItsFinalTextAndFontOnceTheDefinitionIsApplied) {
    TLabelForm* form = nullptr;
    Application->CreateForm(form);
    const QLabel* label = static_cast<QLabel*>(form->Label->Widget());
    EXPECT_FALSE(form->Loading());
    EXPECT_EQ(label->font().pixelSize(), 9);
    EXPECT_EQ(label->size(), label->sizeHint());

    // Once loaded, a change refits at once.
    form->Label->Caption = "A caption much longer than the first one";
    EXPECT_EQ(label->size(), label->sizeHint());
    form->Label->Font->Height = -20;
    EXPECT_EQ(label->size(), label->sizeHint());
    Application->DestroyForms();
}

}  // namespace
