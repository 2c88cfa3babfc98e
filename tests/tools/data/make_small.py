# Writes the small vote tables the companion-command tests use: a long-layout
# votes and members pair over two congresses, and the same votes as a plain
# matrix with words. Deterministic; run from this folder: python3 make_small.py
import math
import random

rng = random.Random(20261221)
people = [
    # icpsr, name, state, party code per congress (None: not a member)
    (101, "ADAMS, John Quincy", "MA", {108: 100, 109: 100}),
    (102, "BAKER, Howard Henry Jr.", "TN", {108: 200, 109: 200}),
    (103, "CLARK, Dick", "IA", {108: 100, 109: 100}),
    (104, "DAVIS, Jefferson Finis", "MS", {108: 200, 109: 200}),
    (105, "EVANS, Daniel J.", "WA", {108: 200, 109: 328}),  # switches party
    (106, "FONG, Hiram Leong", "HI", {108: 200, 109: 200}),
    (107, "GORE, Albert Arnold", "TN", {108: 100, 109: 100}),
    (108, "HART, Philip Aloysius", "MI", {108: 100, 109: 100}),
    (109, "INOUYE, Daniel Ken", "HI", {108: 100, 109: 100}),
    (110, "JAVITS, Jacob Koppel", "NY", {108: 200, 109: 200}),
    (111, "KERR, Robert Samuel", "OK", {108: 100, 109: 100}),
    (112, "LONG, Russell Billiu", "LA", {108: 100, 109: 100}),
    (113, "MUÑOZ, José Ángel", "NM", {109: 100}),  # joins in 109
    (114, "NUNN, Samuel Augustus", "GA", {108: 100}),  # leaves after 108
    (115, "ORR, Kay Avonne", "NE", {108: 200, 109: 200}),
    (116, "PELL, Claiborne de Borda", "RI", {108: 200, 109: 200}),
]
point = {}
for icpsr, _, _, parties in people:
    side = -0.5 if list(parties.values())[0] == 100 else 0.5
    point[icpsr] = (side + rng.uniform(-0.35, 0.35), rng.uniform(-0.7, 0.7))

rollcalls = []
for congress in (108, 109):
    for roll in range(1, 21):
        a = rng.uniform(-math.pi / 3, math.pi / 3)
        rollcalls.append((congress, roll, (math.cos(a), math.sin(a)), rng.uniform(-0.4, 0.4), rng.random() < 0.5))

votes = {}
for congress, roll, n, c, yeaAbove in rollcalls:
    for icpsr, _, _, parties in people:
        if congress not in parties:
            continue
        x = point[icpsr]
        above = x[0] * n[0] + x[1] * n[1] > c
        yea = above == yeaAbove
        if rng.random() < 0.06:
            yea = not yea
        code = 1 if yea else 6
        r = rng.random()
        if r < 0.04:
            code = 9
        elif r < 0.05:
            code = 7
        elif r < 0.07:
            code = 2 if yea else 5
        votes[(congress, roll, icpsr)] = code

with open("small_members.csv", "w", encoding="utf-8", newline="\n") as f:
    f.write("congress,chamber,icpsr,state_icpsr,district_code,state_abbrev,party_code,bioname,born\n")
    for congress in (108, 109):
        f.write(f'{congress},President,99999,99,0,USA,200,"WASHINGTON, George",1732\n')
        for icpsr, name, state, parties in people:
            if congress in parties:
                f.write(f'{congress},Senate,{icpsr},1,0,{state},{parties[congress]},"{name}",1900\n')

# Rows of the votes file are not in roll-call order: the import sorts them.
rows = [(congress, roll, icpsr, code) for (congress, roll, icpsr), code in votes.items()]
rng.shuffle(rows)
with open("small_votes.csv", "w", encoding="utf-8", newline="\n") as f:
    f.write("congress,chamber,rollnumber,icpsr,cast_code,prob\n")
    for congress, roll, icpsr, code in rows:
        f.write(f"{congress},Senate,{roll},{icpsr},{code},{rng.uniform(50, 100):.1f}\n")
    for congress, roll, _, _, _ in rollcalls[::3]:
        f.write(f"{congress},President,{roll},99999,1,\n")

# The matrix: congress 109 only, words for yea and nay, NA for absent.
word = {1: "Yea", 2: "yes", 3: "aye", 4: "no", 5: "n", 6: "Nay", 7: "present", 8: "8", 9: "9", 0: "NA"}
with open("small_matrix.csv", "w", encoding="utf-8", newline="\n") as f:
    labels = [f"vote {roll}" for congress, roll, *_ in rollcalls if congress == 109]
    f.write("senator,party,state," + ",".join(labels) + "\n")
    for icpsr, name, state, parties in people:
        if 109 not in parties:
            continue
        party = {100: "D", 200: "R", 328: "I"}[parties[109]]
        cells = [word[votes.get((109, roll, icpsr), 0)] for congress, roll, *_ in rollcalls if congress == 109]
        f.write(f'"{name}",{party},{state},' + ",".join(cells) + "\n")
