#!/usr/bin/python3
"""Draws the programs' logo: the word Zephlink, 182 x 43 pixels, on a
transparent background, as the GIF the about boxes load."""
import sys
from PIL import Image, ImageDraw, ImageFont

W, H = 182, 43
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

def main(out):
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 30)
    box = draw.textbbox((0, 0), "Zephlink", font=font)
    x = (W - (box[2] - box[0])) // 2 - box[0]
    y = (H - (box[3] - box[1])) // 2 - box[1]
    draw.text((x, y), "Zephlink", font=font, fill=(24, 72, 140, 255))
    # GIF transparency is one palette index: pixels are either ink or clear.
    pal = Image.new("P", (W, H), 0)
    pal.putpalette([255, 255, 255, 24, 72, 140] + [0, 0, 0] * 254)
    for yy in range(H):
        for xx in range(W):
            if img.getpixel((xx, yy))[3] >= 128:
                pal.putpixel((xx, yy), 1)
    pal.save(out, transparency=0)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "zephlink.gif")
