#pragma once

#include "forms/Forms.h"

// The window the user works the program with: the axis the cut is perpendicular to, the
// coordinate of the cut, Start and Exit.
class TControlPanel : public TForm {
public:
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TStaticText* StaticText1 = nullptr;
    TRadioButton* RedButton = nullptr;
    TRadioButton* GreenButton = nullptr;
    TRadioButton* BlueButton = nullptr;
    TStaticText* StaticText2 = nullptr;
    TEdit* EditCoor = nullptr;
    TStaticText* StaticText3 = nullptr;
    TStaticText* StaticText4 = nullptr;
    TStaticText* StaticText5 = nullptr;

    // Creates the drawing window and makes it the white 256 x 256 view of the cut.
    void SetDraw2D(TObject* Sender);
    // Renders the cut of the RGB cube chosen by the axis buttons and the coordinate.
    void Rez_RGB(TObject* Sender);
    // Hides the drawing window and ends the program at once.
    void Finish(TObject* Sender);

protected:
    void LoadDefinition() override;
};

extern TControlPanel* ControlPanel;
