// A face found in a picture: its box in the picture's pixels.
#pragma once

struct FaceBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const FaceBox &) const = default;
};
