#!/usr/bin/env python3
"""Generates a library-like tree: N entries (folders and files), about 5 % of the files
videos of the 18 built-in formats in mixed case, the rest documents, images and sidecars."""
import os
import random
import sys

root = sys.argv[1]
entries = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
video_share = 0.05
random.seed(42)
videos = [".mp4", ".mov", ".mkv", ".ts", ".mts", ".m2ts", ".avi", ".wmv", ".flv", ".webm", ".m4v",
          ".mpg", ".mpeg", ".3gp", ".f4v", ".vob", ".rmvb", ".rm"]
others = [".jpg", ".png", ".txt", ".nfo", ".srt", ".json", ".pdf", ".mp3", ".xml", ".log", ""]

os.makedirs(root, exist_ok=True)
folders = [root]
made = 0
video_count = 0
while made < entries:
    parent = random.choice(folders)
    if random.random() < 0.06 and len(folders) < entries // 20:
        path = os.path.join(parent, f"dir{made}")
        os.mkdir(path)
        folders.append(path)
    else:
        if random.random() < video_share:
            ext = random.choice(videos)
            if random.random() < 0.2:
                ext = ext.upper()
            video_count += 1
        else:
            ext = random.choice(others)
        with open(os.path.join(parent, f"file{made}{ext}"), "wb") as f:
            f.write(b"x" * random.randint(0, 64))
    made += 1
print(f"{made} entries, {len(folders)} folders, {video_count} videos", file=sys.stderr)
